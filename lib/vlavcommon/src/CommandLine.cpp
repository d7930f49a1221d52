#include "vlavcommon/CommandLine.h"

#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/ScanProfile.h"

#include <Poco/StringTokenizer.h>

namespace VELTRA {

namespace {

using Table = std::map<std::string, CommandLine::Command>;

const Table& commandTable()
{
    static const Table table = {
        {"start", CommandLine::START},
        {"stop", CommandLine::STOP},
        {"reload", CommandLine::RELOAD},
        {"restart", CommandLine::RESTART},
        {"baseinfo", CommandLine::BASEINFO},
        {"coreinfo", CommandLine::COREINFO},
        {"engines", CommandLine::ENGINES},
        {"updateVDB", CommandLine::UPDATEVDB},
        {"database", CommandLine::DATABASE},
        {"scanboot", CommandLine::SCANBOOT},
        {"scan", CommandLine::SCAN},
        {"scanpath", CommandLine::SCANPATH},
        {"ioscan", CommandLine::IOSCAN},
        {"fioscan", CommandLine::FIOSCAN},
        {"abort", CommandLine::ABORT},
        {"profiles", CommandLine::PROFILES},
        {"new", CommandLine::NEW},
        {"delete", CommandLine::DELETE},
        {"set", CommandLine::SET},
        {"get", CommandLine::GET},
        {"unset", CommandLine::UNSET},
        {"dump", CommandLine::DUMP},
        {"pid", CommandLine::PID},
        {"perf", CommandLine::PERF},
        {"loglevel", CommandLine::LOGLEVEL},
        {"name", CommandLine::NAME},
        {"keylistchanged", CommandLine::KEYLISTCHANGED},
        {"statistics", CommandLine::STATISTICS},
        {"remoteserveripport", CommandLine::REMOTESERVERIPPORT},
        {"remotescanfail", CommandLine::REMOTESCANFAIL},
        {"clearstatistics", CommandLine::CLEARSTATISTICS},
        {"cleanmemory", CommandLine::CLEANMEMORY},
    };
    return table;
}

// Cuts are positional, counted from the start of the untrimmed text.
std::string cutFront(const std::string& text, std::size_t count)
{
    return count >= text.size() ? std::string() : text.substr(count);
}

} // namespace

class CommandLinePrivate {
public:
    virtual ~CommandLinePrivate() = default;

    int tokenizerOptions = Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY;
    Poco::SharedPtr<ScanProfile> profile;
    std::string profileName;
    CommandLine::Command command = CommandLine::INVALID;
    std::map<std::string, std::string> arguments;

    void parse(const std::string& line, bool acceptUnknownProfile);
};

void CommandLinePrivate::parse(const std::string& line, bool acceptUnknownProfile)
{
    ProfileManager& manager = ProfileManager::instance();

    std::string request;
    Poco::StringTokenizer byProfile(line, "#", tokenizerOptions);
    if (byProfile.count() < 2) {
        profile = manager.defaultProfile();
        profileName = manager.name(profile);
        request = line;
    } else {
        profileName = byProfile[0];
        profile = manager.profile(profileName);
        request = cutFront(line, profileName.size() + 1);
    }
    if (!profile && !acceptUnknownProfile)
        return;

    Poco::StringTokenizer byColon(request, ":", tokenizerOptions);
    if (byColon.count() == 0)
        return;
    const Table& table = commandTable();
    auto found = table.find(byColon[0]);
    if (found == table.end())
        return;
    command = found->second;
    if (byColon.count() == 1)
        return;

    const std::string argumentText = cutFront(request, byColon[0].size() + 1);
    Poco::StringTokenizer items(argumentText, "|", tokenizerOptions);
    for (const auto& item : items) {
        if (command == CommandLine::SCAN || command == CommandLine::SCANPATH) {
            arguments[item] = std::string();
            return;
        }
        if (command == CommandLine::IOSCAN || command == CommandLine::FIOSCAN) {
            arguments[argumentText] = std::string();
            return;
        }
        Poco::StringTokenizer pair(item, "=", tokenizerOptions);
        if (pair.count() == 0)
            continue;
        const std::string& key = pair[0];
        arguments[key] = pair.count() >= 2 ? cutFront(item, key.size() + 1) : std::string();
    }
}

CommandLine::CommandLine(const std::string& line, bool acceptUnknownProfile)
    : d(std::make_unique<CommandLinePrivate>())
{
    d->parse(line, acceptUnknownProfile);
}

CommandLine::CommandLine(Command command, const std::map<std::string, std::string>& arguments)
    : d(std::make_unique<CommandLinePrivate>())
{
    d->command = command;
    d->arguments = arguments;
}

CommandLine::~CommandLine() = default;

CommandLine::CommandLine(const CommandLine& other) : d(std::make_unique<CommandLinePrivate>(*other.d)) {}

CommandLine& CommandLine::operator=(const CommandLine& other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

bool CommandLine::isValid() const
{
    return d->command != INVALID;
}

CommandLine::Command CommandLine::command() const
{
    return d->command;
}

Poco::SharedPtr<ScanProfile> CommandLine::profile() const
{
    return d->profile;
}

std::string CommandLine::profileName() const
{
    return d->profileName;
}

std::string CommandLine::argument() const
{
    return d->arguments.empty() ? std::string() : d->arguments.begin()->first;
}

std::pair<std::string, std::string> CommandLine::argumentPair() const
{
    if (d->arguments.empty())
        return {};
    return {d->arguments.begin()->first, d->arguments.begin()->second};
}

std::map<std::string, std::string> CommandLine::arguments() const
{
    return d->arguments;
}

void CommandLine::setArguments(const std::map<std::string, std::string>& arguments)
{
    d->arguments = arguments;
}

std::string CommandLine::toString(const std::string& profileName) const
{
    std::string line;
    if (!profileName.empty())
        line = profileName + "#";
    line += commandWord(d->command);
    if (!d->arguments.empty()) {
        line += ":";
        bool first = true;
        for (const auto& [key, value] : d->arguments) {
            if (!first)
                line += "|";
            first = false;
            line += key;
            if (!value.empty())
                line += "=" + value;
        }
    }
    return line;
}

std::string CommandLine::commandWord(Command command)
{
    for (const auto& [word, id] : commandTable()) {
        if (id == command)
            return word;
    }
    return std::string();
}

CommandLine::Command CommandLine::commandFromWord(const std::string& word)
{
    const Table& table = commandTable();
    auto found = table.find(word);
    return found == table.end() ? INVALID : found->second;
}

} // namespace VELTRA
