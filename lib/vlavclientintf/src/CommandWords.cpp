/*
 * Maps command numbers to their words and splits a request into command and payload.
 */
#include "vlavclientintf/CommandWords.h"

#include <stdexcept>

namespace VELTRA {

const std::string& CommandWord(int command)
{
    if (command < 0)
        throw std::out_of_range("command number below 0");
    return VLAVCLIENTCOMMANDKEYS.at(static_cast<size_t>(command));
}

std::optional<CommandRequest> ParseCommandRequest(std::string_view request)
{
    const size_t lineFeed = request.find('\n');
    if (lineFeed == std::string_view::npos)
        return std::nullopt;
    // The line feed is part of the compared word, so the mere beginning of a longer word cannot
    // match; what follows it, possibly nothing, is the payload.
    const std::string_view word = request.substr(0, lineFeed + 1);
    for (size_t n = 0; n < VLAVCLIENTCOMMANDKEYS.size(); ++n) {
        if (VLAVCLIENTCOMMANDKEYS[n] == word)
            return CommandRequest{static_cast<VLAVCLIENTCOMMAND_ENUM>(n), std::string(request.substr(lineFeed + 1))};
    }
    return std::nullopt;
}

} // namespace VELTRA
