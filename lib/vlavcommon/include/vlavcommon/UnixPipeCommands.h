#pragma once
// Runs a pipeline of outside programs and returns what the last one printed.
// Each command is the program name (looked up on PATH like a shell would) followed
// by its arguments; arguments are handed over as they are, no shell sees them.
#include <istream>
#include <string>
#include <vector>

namespace VELTRA {

class UnixPipeCommands {
public:
    using Command = std::vector<std::string>;

    // Runs `commands` as a pipeline: the first reads an empty input, each
    // command's output is the next one's input, error output is discarded.
    // With `stopOnFailure` the commands run one after the other and a non-zero
    // exit status (or a program that cannot be started) gives an empty text;
    // without it they run side by side and exit statuses are not looked at.
    // An empty list, an empty command or a start failure gives an empty text.
    static std::string Execute(const std::vector<Command>& commands, bool stopOnFailure);

    // Runs one command with an empty input, its output and error output discarded; its
    // exit code, or -1 when it cannot be started or does not end normally.
    static int ExitStatus(const Command& command);

    // Everything readable from `stream` up to its end.
    static std::string StdStringFromStream(std::istream& stream);
};

} // namespace VELTRA
