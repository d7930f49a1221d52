/*
 * Turns the text of a request, such as "p#set:a=1|b=2", into a command, a profile and a sorted map
 * of arguments, and writes such text back. Parsing runs once, in the constructor: Split() cuts the
 * line into its parts, the profile manager finds the profile, the command table turns the word
 * into an enumerator, and the rest is cut at "|" and "=". The results live in a private object
 * that the accessors read. A line that does not parse leaves the command INVALID, which isValid()
 * reports.
 */
#include "vlavcommon/CommandLine.h"

#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/ScanProfile.h"

#include <string_view>
#include <vector>

namespace VELTRA {

namespace {

// Looked up by a piece of the request line without copying it.
using Table = std::map<std::string, CommandLine::Command, std::less<>>;

const Table& commandTable()
{
    // Parsing and the way back to text share this table, so a word added here is both understood
    // and written. No word maps to INVALID, which lets that value stand for an unknown word.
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
std::string_view cutFront(std::string_view text, std::size_t count)
{
    return count >= text.size() ? std::string_view() : text.substr(count);
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The pieces of `text` between the separators, each without the white space at its ends,
// empty ones left out; at most `most` of them. (What a string tokenizer trimming and
// ignoring empty tokens gives, without copying the text character by character: every
// request is split this way.)
std::vector<std::string_view> pieces(std::string_view text, char separator,
                                     std::size_t most = std::string_view::npos)
{
    // The views point into `text`, so the result must not outlive the characters behind it.
    std::vector<std::string_view> found;
    // `start` may equal the size, as when the text ends with a separator: that piece is empty and
    // dropped, and the step past `end` then ends the loop. "a| |b" gives "a" and "b".
    for (std::size_t start = 0; start <= text.size() && found.size() < most;) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && isBlank(text[first]))
            ++first;
        while (last > first && isBlank(text[last - 1]))
            --last;
        if (last > first)
            found.push_back(text.substr(first, last - first));
        start = end + 1;
    }
    return found;
}

} // namespace

class CommandLinePrivate {
public:
    virtual ~CommandLinePrivate() = default;

    Poco::SharedPtr<ScanProfile> profile;
    std::string profileName;
    CommandLine::Command command = CommandLine::INVALID;
    std::map<std::string, std::string> arguments;

    void parse(const std::string& line, bool acceptUnknownProfile);
};

void CommandLinePrivate::parse(const std::string& line, bool acceptUnknownProfile)
{
    ProfileManager& manager = ProfileManager::instance();

    const CommandLine::Pieces split = CommandLine::Split(line);
    if (split.profileName.empty()) {
        profile = manager.defaultProfile();
        profileName = manager.name(profile);
    } else {
        profileName = std::string(split.profileName);
        profile = manager.profile(profileName);
    }
    // The command is still INVALID here, so an unknown profile invalidates the whole request,
    // although profileName keeps the name asked for. With acceptUnknownProfile the parsing goes on
    // and the profile stays null, which users of profile() have to expect.
    if (!profile && !acceptUnknownProfile)
        return;

    const Table& table = commandTable();
    auto found = table.find(split.word);
    if (split.word.empty() || found == table.end())
        return;
    command = found->second;
    if (split.arguments.empty())
        return;

    const std::string_view argumentText = split.arguments;
    // A scan takes its first item (a path), a remote scan the whole text.
    const bool scan = command == CommandLine::SCAN || command == CommandLine::SCANPATH;
    const bool remoteScan = command == CommandLine::IOSCAN || command == CommandLine::FIOSCAN;
    // One piece is enough for both kinds of scan: "scan:/a|/b" keeps "/a", while for
    // "ioscan:/a|/b" the piece only proves that the text holds more than blanks and separators,
    // and "/a|/b" becomes the single key.
    for (const auto item : pieces(argumentText, '|', scan || remoteScan ? 1 : std::string_view::npos)) {
        if (scan) {
            arguments[std::string(item)] = std::string();
            return;
        }
        if (remoteScan) {
            arguments[std::string(argumentText)] = std::string();
            return;
        }
        const auto pair = pieces(item, '=', 2);
        if (pair.empty())
            continue;
        const std::string_view key = pair[0];
        // The value is cut from the item, not taken from the second piece, because that piece ends
        // at the next "=": "key=a=b" gives "key" and "a=b". A key alone gets an empty value, and a
        // repeated key overwrites the earlier one.
        arguments[std::string(key)] = pair.size() >= 2 ? std::string(cutFront(item, key.size() + 1)) : std::string();
    }
}

CommandLine::CommandLine(const std::string& line, bool acceptUnknownProfile)
    : d(std::make_unique<CommandLinePrivate>())
{
    d->parse(line, acceptUnknownProfile);
}

// No profile is looked up on this way: profile() stays null and profileName() empty.
CommandLine::CommandLine(Command command, const std::map<std::string, std::string>& arguments)
    : d(std::make_unique<CommandLinePrivate>())
{
    d->command = command;
    d->arguments = arguments;
}

CommandLine::~CommandLine() = default;

// Strings and arguments are copied, but both copies point to the same ScanProfile, so a change
// made through one is seen through the other.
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

// The first key in sorted order, not the first one written: "get:b|a" gives "a". It is exact for a
// scan, which stores a single key.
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

// The profile comes from the parameter, not from the parsed name. Keys are written in map order,
// and an empty value without its "=", which parse() reads back as an empty value: "p" with a=1 and
// an empty b gives "p#set:a=1|b".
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
    // The table is keyed by word, so the way back has to search it; INVALID is not in it and gives
    // an empty text.
    for (const auto& [word, id] : commandTable()) {
        if (id == command)
            return word;
    }
    return std::string();
}

CommandLine::Pieces CommandLine::Split(std::string_view line)
{
    Pieces split;
    std::string_view request = line;
    // The second piece only tells that something follows the "#". The rest is cut from the line
    // itself, since pieces() would end it at the next separator: "p#scan:/a:b" has to keep "/a:b"
    // whole, and the ":" below is handled the same way.
    const auto byProfile = pieces(line, '#', 2);
    if (byProfile.size() >= 2) {
        split.profileName = byProfile[0];
        request = cutFront(line, split.profileName.size() + 1);
    }
    const auto byColon = pieces(request, ':', 2);
    if (byColon.empty())
        return split;
    split.word = byColon[0];
    if (byColon.size() >= 2)
        split.arguments = cutFront(request, split.word.size() + 1);
    return split;
}

// The word must match exactly, in case and without blanks around it, since no trimming happens
// here as it does in Split().
CommandLine::Command CommandLine::commandFromWord(std::string_view word)
{
    const Table& table = commandTable();
    auto found = table.find(word);
    return found == table.end() ? INVALID : found->second;
}

} // namespace VELTRA
