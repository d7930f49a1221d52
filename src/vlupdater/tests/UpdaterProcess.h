#pragma once
// Runs the real vlupdater as its callers do: its standard output into a pipe read to its
// end (which comes only when every process holding the pipe, a restarted updater too,
// has ended), its error output into a file, then its exit status.
#include <map>
#include <string>
#include <vector>

namespace VlUpdaterTesting {

struct UpdaterRun {
    int status = -1; // 128 + signal when a signal ended it; -1 when it did not end in time
    std::string out;
    std::string err;
};

// `environment` is added to (and overrides) this process's environment; a value of
// nullptr-like "\x01unset" removes a variable.
UpdaterRun RunUpdaterProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, const std::string& errFile,
                             const std::vector<std::string>& prefix = {});

} // namespace VlUpdaterTesting
