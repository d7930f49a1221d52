#include "SettingsHelpers.h"

#include "vlavclientintf/SettingsText.h"

#include <chrono>
#include <algorithm>

namespace VELTRA {

long long SystemSettingsClock()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace SettingsDetail {

std::vector<std::string> splitAll(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(delimiter, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
}

std::set<std::string> stringToSet(const std::string& text)
{
    std::set<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(',', start);
        const std::string name = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!name.empty())
            names.insert(name);
        if (at == std::string::npos)
            return names;
        start = at + 1;
    }
}

std::string setToString(const std::set<std::string>& names)
{
    std::string text;
    for (const auto& name : names) {
        if (!text.empty())
            text += ',';
        text += name;
    }
    return text;
}

std::string maskPasswords(const std::string& text)
{
    static const char* const names[] = {"\"OptionPassword\"", "\"Password\"", "\"ProxyPassword\""};
    std::string out;
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        // The nearest password member name from pos.
        std::string::size_type best = std::string::npos, bestLen = 0;
        for (const char* name : names) {
            const auto at = text.find(name, pos);
            if (at < best) {
                best = at;
                bestLen = std::char_traits<char>::length(name);
            }
        }
        if (best == std::string::npos)
            break;
        auto i = best + bestLen;
        auto skipBlanks = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
                ++i;
        };
        skipBlanks();
        if (i < text.size() && text[i] == ':') {
            ++i;
            skipBlanks();
        } else {
            // A name, not a member: copy it and go on behind it.
            out.append(text, pos, i - pos);
            pos = i;
            continue;
        }
        if (i >= text.size() || text[i] != '"') {
            out.append(text, pos, i - pos);
            pos = i;
            continue;
        }
        ++i; // opening quotation mark of the value
        out.append(text, pos, i - pos);
        out += "****";
        while (i < text.size() && text[i] != '"')
            i += (text[i] == '\\') ? 2 : 1;
        pos = std::min(i, text.size());
    }
    if (pos < text.size())
        out.append(text, pos, std::string::npos);
    return out;
}

} // namespace SettingsDetail
} // namespace VELTRA
