#pragma once
// Small text helpers shared by the settings classes (not part of the public interface).
#include <string>
#include <vector>

namespace VELTRA::SettingsDetail {

// Splits at every occurrence of `delimiter`, left to right without overlap, keeping empty
// pieces; a text without the delimiter is one piece.
std::vector<std::string> splitAll(const std::string& text, const std::string& delimiter);

} // namespace VELTRA::SettingsDetail
