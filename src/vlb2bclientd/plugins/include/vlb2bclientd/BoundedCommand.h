#pragma once
// Runs one outside program (the plug-ins' command script, a package tool) and waits for
// its end within a time limit. The program reads /dev/null, so a tool that asks a
// question gets end of input instead of waiting for an answer, and writes into /dev/null,
// so neither a talkative program nor a daemon it starts that keeps its output open can
// hold the caller up. A program still running at the limit is killed with its process
// group.
#include <chrono>
#include <string>
#include <vector>

namespace B2B {

class BoundedCommand {
public:
    using Command = std::vector<std::string>;
    // Time-outs of the commands the agent runs: a service restart, a package removal.
    static constexpr std::chrono::milliseconds RestartTimeout{std::chrono::minutes(2)};
    static constexpr std::chrono::milliseconds RemovalTimeout{std::chrono::minutes(10)};
    // A program that cannot start, is killed by a signal or runs past its limit.
    static constexpr int Failed = -1;

    // The program's exit code, or Failed. A name without "/" is looked up on PATH.
    static int Run(const Command& command, std::chrono::milliseconds timeout);
    // Starts the program the same way (input and output /dev/null, a process group of its
    // own, default signal handling) without waiting: its process id, or -1 when it cannot
    // be started. The caller reaps it.
    static int Start(const Command& command);

    // Removes `packages` with the distribution's package tool: "apt-get remove" where
    // "/etc/debian_version" exists below the installation root, "rpm -e" elsewhere. The
    // tool's exit code, or Failed.
    static int RemovePackages(const std::vector<std::string>& packages, std::chrono::milliseconds timeout);
};

} // namespace B2B
