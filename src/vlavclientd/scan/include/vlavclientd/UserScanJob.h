#pragma once
// What a scan job of a user other than root needs to run in a process of that user
// (UserScanRun starts it, UserScanChild runs it): the user, the job's id, its scan paths
// and exclusions as the scanner prepared them, the options of its scan-server profile,
// the sockets and the intervals of the walk. It travels to the process in the environment
// variable VariableName (JSON, Base64 encoded), which the process removes at once.
//
// The process tells the daemon on its standard output, one line each: its log messages
// ("L", the priority digit, a blank, the text with line breaks escaped) and the job's end
// ("E", then cancelled 0 or 1, scanned, infected, suspicious and error counts, blank
// separated). Everything else it says to the daemon goes over the command socket, as the
// user, like any client of that socket.
#include <Poco/Message.h>
#include <Poco/Timespan.h>

#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>

struct UserScanJob {
    static const char* const VariableName; // "VELTRA_USER_SCAN_JOB"
    static constexpr char LogLine = 'L';
    static constexpr char EndLine = 'E';

    uid_t user = 0;
    std::string jobId;
    std::set<std::string> scanPaths;
    std::set<std::string> excludePaths;
    std::map<std::string, std::string> options;
    std::string scanServerSocket;  // empty: the default profile's
    std::string commandSocketPath; // empty: the default path
    Poco::Timespan pausePoll;
    Poco::Timespan connectFailurePause;
    // The longest a check or set-up call to the scan server may take (0: no limit).
    Poco::Timespan checkLimit;
    // The most verbose priority the daemon writes for the scan.
    Poco::Message::Priority logLevel = Poco::Message::PRIO_INFORMATION;
    // The daemon made the job's scan-server profile for this run and handed it to the user:
    // the process scans with it as it stands.
    bool profileMade = false;

    std::string Encode() const;
    // Empty for a text that is not a job.
    static std::optional<UserScanJob> Decode(const std::string& text);
};
