#pragma once
// A stand-in for a tool the daemon starts (the update tool, the program updater): a
// shell script installed at the tool's path that records every call (its arguments and
// the credentials handed over in VELTRA_CREDENTIALS) and behaves as the test says: it
// prints a text, ends with an exit status, kills itself with a signal, or hangs until it
// gets SIGTERM. A script "on-run" in its control folder, when present, is run first
// inside the tool (it sees the tool's arguments and may end the tool with its own exit
// status), for example to change what a stand-in scan server reports.
#include <map>
#include <string>
#include <vector>

namespace DaemonTest {

class RecordingTool {
public:
    struct Call {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> credentials; // decoded from VELTRA_CREDENTIALS
        bool credentialsInEnvironment = false;
    };

    // Installs the script at `program` (parents created); `controlFolder` holds the
    // records and the behaviour files.
    RecordingTool(const std::string& program, const std::string& controlFolder);

    void printAndExit(const std::string& output, int exitStatus) const;
    void killItselfWith(int signal) const;
    // Hangs; on SIGTERM it prints `onTerm` and exits with 143.
    void hang(const std::string& onTerm = std::string()) const;
    // A shell script body run inside the tool before anything else.
    void onRun(const std::string& body) const;

    std::vector<Call> calls() const;
    // True once the hanging tool got SIGTERM.
    bool terminated() const;
    // True once the hanging tool has set its SIGTERM trap (an on-run body that hangs
    // itself touches "$dir/waiting" after its own trap): a signal sent before would end
    // the shell instead of reaching the trap.
    bool waiting() const;
    const std::string& program() const { return m_program; }

private:
    void write(const std::string& name, const std::string& content) const;
    void remove(const std::string& name) const;

    std::string m_program;
    std::string m_folder;
};

} // namespace DaemonTest
