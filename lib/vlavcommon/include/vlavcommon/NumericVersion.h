#pragma once
// Compares dotted version texts (package, engine and program versions).
#include <string>
#include <vector>

class NumericVersion {
public:
    // Negative when `left` is lower, 0 when equal, positive when higher: the
    // difference of the first differing components. An empty left text is
    // lower than anything (even an empty right one); a component that is not a
    // non-negative number ranks below every number. Texts that agree on every
    // component of the shorter one are equal ("1.2" and "1.2.3").
    static int Compare(const std::string& left, const std::string& right);

    // Appends one number per "."-separated component (empty ones included);
    // "," is taken as a thousands separator; a component that is not a
    // non-negative number becomes -1.
    static void ParseStringIntoNumber(const std::string& text, std::vector<int>& numbers);
};
