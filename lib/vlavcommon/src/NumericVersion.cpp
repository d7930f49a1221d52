/*
 * Orders dotted version strings by the numeric value of their components, so that 1.10 ranks above
 * 1.9: both texts are split into lists of numbers, which are then compared from the left.
 */
#include "vlavcommon/NumericVersion.h"

#include <Poco/NumberParser.h>

#include <algorithm>

void NumericVersion::ParseStringIntoNumber(const std::string& text, std::vector<int>& numbers)
{
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string component = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        int value = -1;
        if (!Poco::NumberParser::tryParse(component, value, ',') || value < 0)
            value = -1;
        // An empty, unreadable or negative component is stored as -1, which Compare ranks below
        // every number.
        numbers.push_back(value);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
}

int NumericVersion::Compare(const std::string& left, const std::string& right)
{
    if (left.empty())
        return -1;
    if (right.empty())
        return 1;
    std::vector<int> l, r;
    ParseStringIntoNumber(left, l);
    ParseStringIntoNumber(right, r);
    const size_t common = std::min(l.size(), r.size());
    for (size_t n = 0; n < common; ++n) {
        if (l[n] == -1)
            return -1;
        if (r[n] == -1)
            return 1;
        if (l[n] != r[n])
            return l[n] - r[n];
    }
    // Only the shared components count, so 1.2 and 1.2.5 compare equal.
    return 0;
}
