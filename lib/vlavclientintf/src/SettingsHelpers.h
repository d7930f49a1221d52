#pragma once
// Small text helpers shared by the settings classes (not part of the public interface).
#include <set>
#include <string>
#include <vector>

namespace VELTRA::SettingsDetail {

// Splits at every occurrence of `delimiter`, left to right without overlap, keeping empty
// pieces; a text without the delimiter is one piece.
std::vector<std::string> splitAll(const std::string& text, const std::string& delimiter);

// "," separated names <-> a set of distinct non-empty names.
std::set<std::string> stringToSet(const std::string& text);
std::string setToString(const std::set<std::string>& names);

// The text with the values of the password members ("OptionPassword", "Password",
// "ProxyPassword") replaced, for log lines.
std::string maskPasswords(const std::string& text);

} // namespace VELTRA::SettingsDetail
