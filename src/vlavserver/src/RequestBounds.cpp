/*
 * Measures one request line against configured length limits and returns a text naming the first
 * limit it breaks, or an empty string when it fits. The line is split into pieces, the profile
 * name is measured for every word, and a table then picks a further check for the words that have
 * one. The constructor reads the same table to work out the largest frame a request within the
 * limits can need.
 */
#include "vlavserver/RequestBounds.h"

#include <algorithm>

namespace VELTRA {

namespace {

std::string passes(const std::string& what, std::size_t size, std::size_t bound)
{
    return what + " has " + std::to_string(size) + " bytes, at most " + std::to_string(bound);
}

std::string quoted(std::string_view word)
{
    return "\"" + std::string(word) + "\"";
}

// The longest piece of `text` between two `separator`s.
std::size_t longestPiece(std::string_view text, char separator)
{
    std::size_t longest = 0;
    // "ab,cde" gives pieces of 2 and 6 - 3 = 3 bytes, so 3. After a trailing separator `start`
    // equals the size, and the last piece counts as 0.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        longest = std::max(longest, (end == std::string_view::npos ? text.size() : end) - start);
        if (end == std::string_view::npos)
            return longest;
        start = end + 1;
    }
}

} // namespace

// Words without a row get only the profile name check. A row with pathArgument also feeds the
// frame size in the constructor; a new kind of check would have to be added there by hand.
const RequestBounds::WordCheck RequestBounds::Checks[] = {
    {CommandLine::SCAN, &RequestBounds::pathArgument},
    {CommandLine::SCANPATH, &RequestBounds::pathArgument},
    {CommandLine::IOSCAN, &RequestBounds::pathArgument},
    {CommandLine::FIOSCAN, &RequestBounds::pathArgument},
    {CommandLine::SET, &RequestBounds::setLine},
};

RequestBounds::RequestBounds(Limits limits) : m_limits(limits)
{
    // A profile name, "#", the word, ":" and its argument; or a whole "set" line.
    std::size_t longest = m_limits.setLine;
    // With a path limit of 4096, a four-letter word needs 4096 + 1 + 4 + 1 + 4096 = 8198 bytes.
    for (const auto& [command, check] : Checks) {
        if (check == &RequestBounds::pathArgument)
            longest = std::max(longest, m_limits.path + 1 + CommandLine::commandWord(command).size() + 1 + m_limits.path);
    }
    // Capped before the cast, since a larger sum would otherwise wrap to a small frame size.
    m_maxFrameBytes = static_cast<std::uint32_t>(std::min<std::size_t>(longest, UINT32_MAX));
}

std::string RequestBounds::check(std::string_view line) const
{
    const CommandLine::Pieces pieces = CommandLine::Split(line);
    if (pieces.profileName.size() > m_limits.path)
        return passes("the profile name", pieces.profileName.size(), m_limits.path);
    const CommandLine::Command command = CommandLine::commandFromWord(pieces.word);
    for (const auto& word : Checks) {
        if (word.command == command)
            return (this->*word.check)(line, pieces);
    }
    return std::string();
}

std::string RequestBounds::pathArgument(std::string_view, const CommandLine::Pieces& pieces) const
{
    if (pieces.arguments.size() > m_limits.path)
        return passes("the argument of " + quoted(pieces.word), pieces.arguments.size(), m_limits.path);
    return std::string();
}

std::string RequestBounds::setLine(std::string_view line, const CommandLine::Pieces& pieces) const
{
    // The whole line is bounded first; the path limit below applies to each key and each list
    // entry, not to their sum.
    if (line.size() > m_limits.setLine)
        return passes("the " + quoted(pieces.word) + " line", line.size(), m_limits.setLine);
    // Items "key=value" joined by "|"; a value may be a list of paths joined by ",".
    std::string_view rest = pieces.arguments;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('|'), rest.size());
        const std::string_view item = rest.substr(0, end);
        const std::size_t equals = std::min(item.find('='), item.size());
        // For "k=/a,/bcd" `equals` is 1 and the value's pieces are 2 and 4 bytes, so 4 is
        // compared. An item without "=" counts whole as a key; a second "=" belongs to the value.
        const std::size_t longest =
            std::max(equals, equals < item.size() ? longestPiece(item.substr(equals + 1), ',') : 0);
        if (longest > m_limits.path)
            return passes("a key or path of the " + quoted(pieces.word) + " line", longest, m_limits.path);
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    }
    return std::string();
}

} // namespace VELTRA
