/*
 * Checks whether a file name is well-formed UTF-8 and makes a printable form of one that is not.
 * Both rest on SequenceAt(), which measures one character at a time and answers 0 for a byte that
 * starts none.
 */
#include "vlavcommon/FileNameText.h"

#include "vlavcommon/LogText.h"

namespace VELTRA {

namespace {

const char HexDigits[] = "0123456789abcdef";

bool IsContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

} // namespace

// `at` must lie inside `bytes`, since the first byte is read unchecked.
std::size_t FileNameText::SequenceAt(const std::string& bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The range the second byte must lie in: the first byte alone does not rule out
    // overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // The length test has to come first, as byte(1) would otherwise read past the end. The bytes
    // ed a0 80 fail here, because after ed the second byte may be 9f at most.
    if (left < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!IsContinuation(byte(i)))
            return 0;
    return length;
}

bool FileNameText::IsUtf8(const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = SequenceAt(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string FileNameText::Shown(const std::string& name)
{
    // A tab sends even a well-formed name through the escaping below.
    if (name.find('\t') == std::string::npos && IsUtf8(name))
        return name;
    std::string shown;
    shown.reserve(name.size() + 16);
    std::size_t run = 0; // start of the well-formed bytes not yet shown
    const auto flush = [&](std::size_t end) {
        if (end > run)
            shown += LogText::Escape(name.substr(run, end - run), LogText::Whole);
    };
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = SequenceAt(name, at);
        if (length != 0) {
            at += length;
            continue;
        }
        // Only the one bad byte is written as hex, and the search resumes right after it. The
        // bytes 61 ff 62 give the run "a", then \xff, then the run "b"; between two bad bytes the
        // run is empty and flush() adds nothing.
        flush(at);
        const auto c = static_cast<unsigned char>(name[at]);
        shown += "\\x";
        shown += HexDigits[c >> 4];
        shown += HexDigits[c & 0x0f];
        run = ++at;
    }
    flush(name.size());
    return shown;
}

} // namespace VELTRA
