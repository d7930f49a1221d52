#pragma once
// Converts between a separated text and an ordered set of texts (settings
// values that hold lists).
#include <set>
#include <string>

namespace VELTRA {

class StringSetConvert {
public:
    // Splits at every character of `separators`; pieces are not trimmed, empty
    // ones are dropped, duplicates collapse, the set is ordered by bytes.
    static std::set<std::string> StringToSet(const std::string& text, const std::string& separators);
    // The elements in order with `separator` between them.
    static std::string SetToString(const std::set<std::string>& set, const std::string& separator);
};

} // namespace VELTRA
