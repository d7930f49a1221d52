#pragma once
// The sizes of what a peer other than root (a local user, a light agent over TLS) may send
// the scan server. A request is one frame holding the word and its argument: a frame longer
// than the largest word such a peer may send is refused at its length, before any of it is
// read (Socket::SetReadLimit). Each word's own bound is then checked on the line as read,
// before its argument is copied, logged or opened:
// - the argument of "scan", "scanpath", "ioscan" and "fioscan": at most MaxPathBytes (no
//   longer path can be opened, and a remote client's name is a path as well);
// - the profile name before "#", whatever the word: at most MaxPathBytes;
// - a "set" line: at most MaxSetLineBytes, room for the on-demand profile's exclusion list
//   that the GUI and the command-line client send, with each key and each comma-separated
//   item of a value (one path of a list) at most MaxPathBytes.
// The other words are held to the frame's bound alone. Root's requests are not bounded here.
#include "vlavcommon/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VELTRA {

class RequestBounds {
public:
    static constexpr std::size_t MaxPathBytes = 4096;
    static constexpr std::size_t MaxSetLineBytes = 64 * 1024;

    struct Limits {
        std::size_t path = MaxPathBytes;
        std::size_t setLine = MaxSetLineBytes;
    };

    RequestBounds() : RequestBounds(Limits()) {}
    explicit RequestBounds(Limits limits);

    // The longest frame such a peer may send: the longest line of its longest word.
    std::uint32_t maxFrameBytes() const { return m_maxFrameBytes; }

    // Empty when `line` keeps to its word's bounds; otherwise what it passes, for the log.
    std::string check(std::string_view line) const;

private:
    using Check = std::string (RequestBounds::*)(std::string_view line, const CommandLine::Pieces& pieces) const;
    struct WordCheck {
        CommandLine::Command command;
        Check check;
    };
    // The words with a bound of their own.
    static const WordCheck Checks[];

    std::string pathArgument(std::string_view line, const CommandLine::Pieces& pieces) const;
    std::string setLine(std::string_view line, const CommandLine::Pieces& pieces) const;

    Limits m_limits;
    std::uint32_t m_maxFrameBytes = 0;
};

} // namespace VELTRA
