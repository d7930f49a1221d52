#pragma once
// Runs a program of this build as a child process (environment inherited, so the
// child sees the test's VELTRA_ROOT), with its standard output and error in files.
#include <Poco/Timespan.h>

#include <memory>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts `program` with `args`; output goes to `outFile` and `errFile`.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                 const std::string& errFile);
    ~ChildProcess(); // kills a child still running

    int pid() const { return m_pid; }
    // Sends the signal.
    void signal(int number) const;
    // The exit status once the child ended within `limit`; -1 when it still runs,
    // 128 + the signal when a signal ended it.
    int wait(Poco::Timespan limit = Poco::Timespan(30, 0));
    bool running();

private:
    int m_pid = -1;
    int m_status = -1;
};

// Starts `program` with `args`, through `launcher` when it is given (its first item the
// program that runs it, for example prlimit, followed by the launcher's own arguments).
std::unique_ptr<ChildProcess> StartThrough(std::vector<std::string> launcher, const std::string& program,
                                           const std::vector<std::string>& args, const std::string& outFile,
                                           const std::string& errFile);

// One request on a fresh connection to a message socket at `address` and the reply; "" when
// none came within `seconds`, "(no connection)" when it could not connect.
std::string AskOnce(const std::string& address, const std::string& request, int seconds = 20);

// Runs a program to its end; the exit status, and the output in `out` and `err`.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               std::string& out, std::string& err);

std::string ReadFile(const std::string& path);
