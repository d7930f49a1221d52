#pragma once
// Text that comes from a peer (a command word, a payload, a file name a client sent)
// must not shape the log it is written to: a line break in it would start a forged log
// line, a control character could rewrite the terminal of whoever reads the log, and a
// payload of many megabytes would be copied into the log whole. Every program's logging
// set-up writes the control characters of every message as visible escapes (Escape, see
// LoggingInitializer::EscapeControlCharacters), so a call site only bounds what it logs:
// Clip (short texts whose content helps the reader) or Size (payloads, which are logged by
// their size only). Escape itself serves texts that travel a line-based way other than
// the log (UserScanChild hands its log lines to the daemon so, Unescape reads them back).
#include <cstddef>
#include <limits>
#include <string>

namespace VELTRA {

class LogText {
public:
    // Longest part of a peer's text that Clip and Escape keep by default.
    static constexpr std::size_t DefaultMaxBytes = 256;
    static constexpr std::size_t Whole = std::numeric_limits<std::size_t>::max();

    // The text with a backslash written as "\\", line feed, carriage return and tab as
    // "\n", "\r" and "\t", and every other control character (below 0x20, 0x7f, and the
    // UTF-8 form of U+0080 to U+009F) as "\xHH" per byte. Other bytes from 0x80 up pass
    // unchanged (UTF-8 stays readable). Only the first `maxBytes` bytes of the text are
    // kept; a longer text ends in "...(N bytes)" with its whole size.
    static std::string Escape(const std::string& text, std::size_t maxBytes = DefaultMaxBytes);

    // True when Escape would give the text back unchanged (no length limit).
    static bool Plain(const std::string& text);

    // Escape's reverse (of a text it kept whole): "\\", "\n", "\r", "\t" and "\xHH" become
    // the bytes they stand for; any other backslash stays as it is.
    static std::string Unescape(const std::string& text);

    // The first `maxBytes` bytes of the text; a longer one ends in "...(N bytes)" with its
    // whole size.
    static std::string Clip(const std::string& text, std::size_t maxBytes = DefaultMaxBytes);

    // "<N bytes>": how a payload appears in a log line.
    static std::string Size(const std::string& text);
    static std::string Size(std::size_t bytes);
};

} // namespace VELTRA
