#pragma once
// Text that comes from a peer (a command word, a payload, a file name a client sent)
// must not shape the log it is written to: a line break in it would start a forged log
// line, a control character could rewrite the terminal of whoever reads the log, and a
// payload of many megabytes would be copied into the log whole. Every such text goes
// through Escape (short texts whose content helps the reader) or Size (payloads, which
// are logged by their size only).
#include <cstddef>
#include <string>

namespace VELTRA {

class LogText {
public:
    // Longest part of a peer's text that Escape keeps by default.
    static constexpr std::size_t DefaultMaxBytes = 256;

    // The text with a backslash written as "\\", line feed, carriage return and tab as
    // "\n", "\r" and "\t", and every other control character (below 0x20, and 0x7f) as
    // "\xHH". Bytes from 0x80 up pass unchanged (UTF-8 stays readable). Only the first
    // `maxBytes` bytes of the text are kept; a longer text ends in
    // "...(N bytes)" with its whole size.
    static std::string Escape(const std::string& text, std::size_t maxBytes = DefaultMaxBytes);

    // "<N bytes>": how a payload appears in a log line.
    static std::string Size(const std::string& text);
    static std::string Size(std::size_t bytes);
};

} // namespace VELTRA
