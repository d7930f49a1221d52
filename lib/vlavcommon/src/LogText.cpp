/*
 * Turns text into a form that fits on one log line, and back again. Escape writes backslashes and
 * control characters as visible escapes and may cut the text, Unescape reads those escapes back,
 * and Plain tells whether there is anything Escape would have to rewrite. Clip cuts without
 * escaping but adds the same size note, and Size gives a byte count in place of the text. No state
 * is kept between calls.
 */
#include "vlavcommon/LogText.h"

#include <cctype>

namespace VELTRA {

namespace {

const char EscapeDigits[] = "0123456789abcdef";

// The lead byte of the UTF-8 form of U+0080 to U+00BF; with a second byte below 0xa0 it
// is one of the C1 control characters.
constexpr unsigned char C1LeadByte = 0xc2;

bool IsC0Control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool IsC1Control(const std::string& text, std::size_t at)
{
    // A lead byte at the very end has no second byte to test and does not count. The mask keeps
    // the top three bits, so exactly 0x80 to 0x9f match.
    return static_cast<unsigned char>(text[at]) == C1LeadByte && at + 1 < text.size() &&
           (static_cast<unsigned char>(text[at + 1]) & 0xe0) == 0x80;
}

void AppendHexEscape(unsigned char c, std::string& out)
{
    out += "\\x";
    out += EscapeDigits[c >> 4];
    out += EscapeDigits[c & 0x0f];
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string WithWholeSize(std::string kept, std::size_t whole, std::size_t shown)
{
    if (shown < whole)
        kept += "...(" + std::to_string(whole) + " bytes)";
    return kept;
}

} // namespace

bool LogText::Plain(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsC0Control(c) || c == '\\' || IsC1Control(text, i))
            return false;
    }
    return true;
}

std::string LogText::Escape(const std::string& text, std::size_t maxBytes)
{
    // The limit counts input bytes, so the escaped result can be longer than maxBytes.
    const std::size_t kept = text.size() < maxBytes ? text.size() : maxBytes;
    std::string out;
    out.reserve(kept + 16);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (IsC0Control(c)) {
                AppendHexEscape(c, out);
            } else if (i + 1 < kept && IsC1Control(text, i)) {
                // Both bytes are escaped and ++i consumes the second: U+0085 becomes \xc2\x85. The
                // pair must lie within the kept part, or a byte beyond the cut would show.
                AppendHexEscape(c, out);
                AppendHexEscape(static_cast<unsigned char>(text[++i]), out);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return WithWholeSize(std::move(out), text.size(), kept);
}

std::string LogText::Unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text starts no escape and is copied as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case '\\':
            out += '\\';
            ++i;
            continue;
        case 'n':
            out += '\n';
            ++i;
            continue;
        case 'r':
            out += '\r';
            ++i;
            continue;
        case 't':
            out += '\t';
            ++i;
            continue;
        case 'x':
            if (i + 3 < text.size() && IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3])) {
                out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
                i += 3;
                continue;
            }
            break;
        default:
            break;
        }
        // Reached only for an unknown or incomplete escape, such as \q or \x4: the backslash stays
        // and the next turn copies what follows.
        out += '\\';
    }
    return out;
}

std::string LogText::Clip(const std::string& text, std::size_t maxBytes)
{
    const std::size_t kept = text.size() < maxBytes ? text.size() : maxBytes;
    return WithWholeSize(text.substr(0, kept), text.size(), kept);
}

std::string LogText::Size(const std::string& text) { return Size(text.size()); }

std::string LogText::Size(std::size_t bytes) { return "<" + std::to_string(bytes) + " bytes>"; }

} // namespace VELTRA
