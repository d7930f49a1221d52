#pragma once
// Text from a peer as it may appear in a log line: control characters and line breaks
// escaped, so that a peer cannot forge lines, and at most MaxLogText bytes of it.
#include <cstddef>
#include <string>

inline constexpr std::size_t MaxLogText = 512;

std::string LogText(const std::string& text, std::size_t limit = MaxLogText);
