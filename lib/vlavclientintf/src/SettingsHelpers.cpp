/*
 * Offers the settings classes a clock in whole seconds, a text splitter and two functions that
 * hide passwords before text is shown. MaskSettingsText works on JSON text and MaskDebugText on
 * name=value entries. Both scan the raw text without parsing it, put PasswordMask in place of the
 * password values they find and copy the rest.
 */
#include "SettingsHelpers.h"

#include "vlavclientintf/SettingsLogMask.h"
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

// There is one piece more than there are delimiters: "a|b|" split at "|" gives "a", "b" and an
// empty piece. The delimiter must not be empty, since the search would then stay in place and the
// loop would not end.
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

} // namespace SettingsDetail
std::string MaskSettingsText(const std::string& text)
{
    // The quotation marks belong to the names; without them "Password" would also be found inside
    // "OptionPassword".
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
        // For {"Password": "x\"y"} the name starts at 1 and is 10 long, so i is 11, on the colon.
        // The text is copied through the opening mark at 13, the mask is added, and the skip ends
        // at the closing mark at 18, which the next round copies.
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
        out += PasswordMask;
        while (i < text.size() && text[i] != '"')
            i += (text[i] == '\\') ? 2 : 1;
        // A backslash at the very end moves i one past the size, hence the limit.
        pos = std::min(i, text.size());
    }
    if (pos < text.size())
        out.append(text, pos, std::string::npos);
    return out;
}

namespace {
bool startsAt(const std::string& text, std::string::size_type at, const char* what)
{
    // compare throws when `at` lies beyond the end, so callers keep it inside the text. A
    // remainder shorter than `what` simply does not match.
    return text.compare(at, std::char_traits<char>::length(what), what) == 0;
}
} // namespace

std::string MaskDebugText(const std::string& text)
{
    static const char* const names[] = {"OptionPassword=", "Password=", "ProxyPassword="};
    static const char* const separator = "==VELTRA=";
    std::string out;
    std::string::size_type i = 0;
    // Names are looked for just at the start of an entry, so "Password=" is not found inside
    // "OptionPassword=" or in the middle of another value.
    bool entryStart = true;
    while (i < text.size()) {
        if (entryStart) {
            const char* hit = nullptr;
            for (const char* name : names)
                if (startsAt(text, i, name))
                    hit = name;
            if (hit) {
                const auto len = std::char_traits<char>::length(hit);
                out.append(text, i, len);
                out += PasswordMask;
                i += len;
                // Skip the value: up to the next tab or composite separator.
                while (i < text.size() && text[i] != '\t' && !startsAt(text, i, separator))
                    ++i;
                // The position is now on a tab, a separator or the end; the first two set the flag
                // again below.
                entryStart = false;
                continue;
            }
        }
        if (text[i] == '\t') {
            out += text[i++];
            entryStart = true;
            continue;
        }
        if (startsAt(text, i, separator)) {
            // A whole separator "==VELTRA=...=VELTRA==" starts a new entry after it.
            const auto end = text.find("=VELTRA==", i + std::char_traits<char>::length(separator));
            // The closing part is 9 characters long. For "==VELTRA=x=VELTRA==" at i, it is found
            // at i + 10, so copying stops at i + 19. The search starts behind the opening part so
            // that the two cannot overlap.
            const auto stop = end == std::string::npos ? text.size() : end + 9;
            out.append(text, i, stop - i);
            i = stop;
            entryStart = true;
            continue;
        }
        out += text[i++];
        entryStart = false;
    }
    return out;
}

} // namespace VELTRA
