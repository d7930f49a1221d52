#pragma once
// One scan-server request line: [profile "#"] word [":" arguments]. Clients build it with
// toString(), the scan server parses it with the line constructor.
#include <Poco/SharedPtr.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace VELTRA {

class ScanProfile;
class CommandLinePrivate;

class CommandLine {
public:
    enum Command : int32_t {
        INVALID = -1,
        START = 1,
        STOP = 2,
        RELOAD = 3,
        RESTART = 4,
        BASEINFO = 10,
        COREINFO = 11,
        ENGINES = 12,
        UPDATEVDB = 13,
        DATABASE = 14,
        SCANBOOT = 20,
        SCAN = 21,
        SCANPATH = 22,
        IOSCAN = 24,
        FIOSCAN = 25,
        ABORT = 26,
        PROFILES = 30,
        NEW = 31,
        DELETE = 32,
        SET = 33,
        GET = 34,
        UNSET = 35,
        DUMP = 36,
        PID = 41,
        PERF = 42,
        LOGLEVEL = 43,
        NAME = 44,
        KEYLISTCHANGED = 45,
        STATISTICS = 46,
        REMOTESERVERIPPORT = 47,
        REMOTESCANFAIL = 48,
        CLEARSTATISTICS = 49,
        CLEANMEMORY = 50,
    };

    // Parses a request line against the process-wide profile manager. With
    // acceptUnknownProfile false, a line naming an unknown profile is invalid.
    CommandLine(const std::string& line, bool acceptUnknownProfile);
    // Builds a request (client side): no profile.
    CommandLine(Command command, const std::map<std::string, std::string>& arguments);
    virtual ~CommandLine();
    CommandLine(const CommandLine& other);
    CommandLine& operator=(const CommandLine& other);

    bool isValid() const;
    Command command() const;
    Poco::SharedPtr<ScanProfile> profile() const;
    std::string profileName() const;
    std::string argument() const; // first key, or empty
    std::pair<std::string, std::string> argumentPair() const;
    std::map<std::string, std::string> arguments() const;
    void setArguments(const std::map<std::string, std::string>& arguments);

    // The request line under `profileName` (nothing is prefixed when it is empty).
    std::string toString(const std::string& profileName) const;

    // The word of a command identifier (empty for none) and the reverse (INVALID for none).
    static std::string commandWord(Command command);
    static Command commandFromWord(std::string_view word);

    // A request line cut into its pieces as the line constructor takes them, each pointing
    // into the line (nothing is copied, no profile looked up): the profile name before "#"
    // (empty: none named), the word, and the text after the word's ":" (empty: none).
    struct Pieces {
        std::string_view profileName;
        std::string_view word;
        std::string_view arguments;
    };
    static Pieces Split(std::string_view line);

private:
    std::unique_ptr<CommandLinePrivate> d;
};

} // namespace VELTRA
