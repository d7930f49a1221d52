#pragma once
// A hostile XML document: `depth` elements "a" nested in one another (about half a
// megabyte at the default depth), the innermost holding `inner`. Enough to overflow the
// stack of any reader that walks or frees a DOM recursively.
#include <string>

namespace VeltraTesting {

std::string NestedXml(int depth = 180000, const std::string& inner = std::string());

} // namespace VeltraTesting
