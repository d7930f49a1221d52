#pragma once
// A pid file for the lifetime of the process that creates it, and the checks
// the programs run to learn whether another program of the product is alive.
#include <string>

namespace Poco {
class Logger;
}

class PidFileHandler {
public:
    // Writes the current process id into `pidFilePath` (creating its folder).
    // Failures are logged, never thrown.
    explicit PidFileHandler(const char* pidFilePath);
    // Removes the pid file again; nothing escapes.
    ~PidFileHandler();

    PidFileHandler(const PidFileHandler&) = delete;
    PidFileHandler& operator=(const PidFileHandler&) = delete;

    // Writes `pid` in decimal digits (nothing else) to `path`, replacing an old
    // regular file. Does nothing for a null/empty path or a pid <= 0.
    void SavePid(const char* path, int pid);

    // The first blank-separated word of the file as a decimal number. Throws
    // the file library's exception for a missing file, Poco::ReadFileException
    // for an unreadable stream and Poco::SyntaxException for a non-number.
    static int ReadPidFromFile(const char* path);

    // True when "ps -p <pid>" exits with status 0.
    static bool PidExists(int pid);

    // True when the process recorded in `pidFilePath` exists and, as far as
    // its executable can be learnt, runs the program `processFilePath`.
    static bool IsProcessRunning(const char* pidFilePath, const char* processFilePath);

    // As IsProcessRunning for a program that runs as the caller's own user (a user's
    // GUI): a process of another user is never it, although its executable cannot be
    // read, so a pid file left behind whose number now belongs to another user's
    // process does not keep the program from starting.
    static bool IsOwnProcessRunning(const char* pidFilePath, const char* processFilePath);

    // As IsProcessRunning for a program that root's daemons start (the update tools): only
    // a process whose real and effective user are root, or the caller's own user, counts,
    // so a pid file left behind whose number another user's process now holds (a copy of
    // any program under the tool's name) holds the tool back no longer.
    static bool IsRootOrOwnProcessRunning(const char* pidFilePath, const char* processFilePath);
    // The real and effective user of process `pid`; false when they cannot be read.
    static bool ProcessUsers(int pid, unsigned& real, unsigned& effective);

    // True when "pgrep -f <pattern>" exits with status 0.
    static bool IsProcessRunning(const char* pattern);

    // The full path of the executable that process `pid` runs; empty when the
    // process does not exist or the path does not fit 1024 bytes.
    static std::string ProcessName(int pid);

private:
    // The pid recorded in `pidFilePath`; 0 when there is none to read or either argument
    // is empty.
    static int RecordedPid(const char* pidFilePath, const char* processFilePath);
    // True when process `pid` exists and, as far as its executable can be learnt, runs
    // the program `processFilePath`.
    static bool Runs(int pid, const char* processFilePath);

    std::string m_pidFilePath;
    Poco::Logger& m_logger;
};
