#pragma once
// Runs the real vlupdater as its callers do: its standard output into a pipe read to its
// end (which comes only when every process holding the pipe, a restarted updater too,
// has ended), its error output into a file, then its exit status.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VlUpdaterTesting {

struct UpdaterRun {
    int status = -1; // 128 + signal when a signal ended it; -1 when it did not end in time
    std::string out;
    std::string err;
};

// A signal (SIGTERM unless told otherwise) sent to the updater once `when` holds, which is
// looked at while its output is read.
struct UpdaterInterrupt {
    std::function<bool()> when;
    int signal = 15;
};

// `environment` is added to (and overrides) this process's environment; a value of
// nullptr-like "\x01unset" removes a variable.
UpdaterRun RunUpdaterProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, const std::string& errFile,
                             const std::vector<std::string>& prefix = {},
                             const UpdaterInterrupt* interrupt = nullptr);

} // namespace VlUpdaterTesting
