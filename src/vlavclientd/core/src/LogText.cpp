/*
 * Makes text fit for one log line: backslashes are doubled and control bytes become hex escapes,
 * so a line feed shows as \x0a, while bytes from 0x80 up pass unchanged.
 */
#include "vlavclientd/LogText.h"

#include <cstdio>

std::string LogText(const std::string& text, std::size_t limit)
{
    std::string out;
    // The limit counts input bytes, so the result can be longer: an escaped byte takes four
    // characters.
    const std::size_t shown = text.size() < limit ? text.size() : limit;
    out.reserve(shown + 16);
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown < text.size())
        out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}
