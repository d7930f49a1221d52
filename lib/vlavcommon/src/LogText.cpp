#include "vlavcommon/LogText.h"

namespace VELTRA {

std::string LogText::Escape(const std::string& text, std::size_t maxBytes)
{
    static const char hex[] = "0123456789abcdef";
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
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0x0f];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    if (kept < text.size())
        out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string LogText::Size(const std::string& text) { return Size(text.size()); }

std::string LogText::Size(std::size_t bytes) { return "<" + std::to_string(bytes) + " bytes>"; }

} // namespace VELTRA
