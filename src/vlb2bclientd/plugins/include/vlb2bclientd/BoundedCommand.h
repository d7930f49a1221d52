#pragma once
// Runs one outside program (the plug-ins' command script, a package tool) and waits for
// its end within a time limit. The program reads /dev/null, so a tool that asks a
// question gets end of input instead of waiting for an answer, and writes into /dev/null,
// so neither a talkative program nor a daemon it starts that keeps its output open can
// hold the caller up. A program still running at the limit is killed with its process
// group.
#include <chrono>
#include <cstddef>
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

    // Environment entries ("NAME=value") added to the program's, replacing its own of
    // the same names.
    using Environment = std::vector<std::string>;
    // Standard output kept by RunCapturing at most; the rest is read and dropped.
    static constexpr std::size_t MaxCapturedBytes = 1024 * 1024;

    // The program's exit code, or Failed. A name without "/" is looked up on PATH.
    static int Run(const Command& command, std::chrono::milliseconds timeout, const Environment& environment = {});
    // As Run, with the program's standard output in `output` (its errors still go to
    // /dev/null).
    static int RunCapturing(const Command& command, std::chrono::milliseconds timeout, std::string& output,
                            const Environment& environment = {});
    // Starts the program the same way (input and output /dev/null, a process group of its
    // own, default signal handling) without waiting: its process id, or -1 when it cannot
    // be started. The caller reaps it. With `output` at 0 or above, standard output goes
    // there.
    static int Start(const Command& command, const Environment& environment = {}, int output = -1);

    // Removes `packages` with the distribution's package tool; the tool's exit code, or
    // Failed. Where "/etc/debian_version" exists below the installation root: a dry run
    // first ("apt-get -s remove ..."), and only when it would remove no package but the
    // named ones the removal, without any question ("apt-get remove -y ..." with
    // DEBIAN_FRONTEND=noninteractive); a removal that would take other packages along
    // (packages depending on the named ones) is not done and logged. Elsewhere "rpm -e".
    static int RemovePackages(const std::vector<std::string>& packages, std::chrono::milliseconds timeout);
    // The packages a dry run's output says it would remove ("Remv name [version]" lines;
    // an architecture after ":" is dropped).
    static std::vector<std::string> SimulatedRemovals(const std::string& output);
};

} // namespace B2B
