/*
 * Converts between delimited text and a set of strings; going there and back drops duplicates and
 * empty pieces and sorts the rest.
 */
#include "vlavcommon/StringSetConvert.h"

#include <Poco/StringTokenizer.h>

namespace VELTRA {

std::set<std::string> StringSetConvert::StringToSet(const std::string& text, const std::string& separators)
{
    std::set<std::string> result;
    // Every character in separators splits by itself: with ",;" the text "b,a;;b" gives {a, b}.
    Poco::StringTokenizer tokens(text, separators);
    for (const std::string& token : tokens)
        if (!token.empty())
            result.insert(token);
    return result;
}

std::string StringSetConvert::SetToString(const std::set<std::string>& set, const std::string& separator)
{
    std::string text;
    for (const std::string& element : set) {
        if (!text.empty())
            text += separator;
        text += element;
    }
    return text;
}

} // namespace VELTRA
