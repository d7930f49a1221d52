/*
 * Checks how a request line is parsed into a command, its arguments and a profile, and how a
 * request built from parts is written back as a line. The parse table runs as a parameterised
 * suite that registers "myprofile" with the process-wide ProfileManager first, because the
 * expected results depend on which profiles exist. The word test fixes the number of each command
 * and goes from word to number and back. The build tests construct requests without a line, so
 * these carry no profile name.
 */
#include "vlavcommon/CommandLine.h"

#include "vlavcommon/ProfileManager.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

using VELTRA::CommandLine;
using Args = std::map<std::string, std::string>;

struct ParseCase {
    const char* line;
    // With false, a profile name that is not registered makes the whole request INVALID. With
    // true, the command and arguments are kept and only profile() stays empty, as the two "nosuch"
    // rows show.
    bool acceptUnknownProfile;
    CommandLine::Command command;
    Args arguments;
    const char* profileName;
    bool hasProfile;
};

// GoogleTest finds this through the namespace of ParseCase, so both must stay in the same one.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.line << '"' << (c.acceptUnknownProfile ? " accepting unknown profiles" : "");
}

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {
protected:
    // Runs once for the whole suite, not once per case. The profile lives in a singleton shared
    // with the other tests of the program, so the tear-down has to remove it again.
    static void SetUpTestSuite() { VELTRA::ProfileManager::instance().create("myprofile"); }
    static void TearDownTestSuite() { VELTRA::ProfileManager::instance().remove("myprofile"); }
};

TEST_P(CommandLineParse, ReadsTheRequest)
{
    const ParseCase& c = GetParam();
    CommandLine request(c.line, c.acceptUnknownProfile);
    EXPECT_EQ(request.command(), c.command);
    EXPECT_EQ(request.isValid(), c.command != CommandLine::INVALID);
    EXPECT_EQ(request.arguments(), c.arguments);
    EXPECT_EQ(request.profileName(), c.profileName);
    EXPECT_EQ(static_cast<bool>(request.profile()), c.hasProfile);
    // Goes from the profile back to its name, which proves that the right profile was found and
    // not just some profile.
    if (c.hasProfile) {
        EXPECT_EQ(VELTRA::ProfileManager::instance().name(request.profile()), c.profileName);
    }
    // The pieces a size check looks at are those the parser takes.
    const CommandLine::Pieces pieces = CommandLine::Split(c.line);
    // The piece may be empty for a line without "#" while the request reports "default", so the
    // two are compared only where the line names a profile.
    if (!pieces.profileName.empty()) {
        EXPECT_EQ(pieces.profileName, c.profileName);
    }
    // Invalid requests are left out because their word can be a known one:
    // "nosuch#scanpath:/Users" fails only for its profile.
    if (request.isValid()) {
        EXPECT_EQ(CommandLine::commandFromWord(pieces.word), c.command);
    }
    // These two commands take their text whole, so "/c/f|123| x |" stays one key with its bars and
    // blanks. The check for arguments is needed for "fioscan:|||", which yields none although text
    // follows the colon.
    if (!request.arguments().empty() && (request.command() == CommandLine::IOSCAN || request.command() == CommandLine::FIOSCAN)) {
        EXPECT_EQ(request.argument(), pieces.arguments);
    }
    // Keys are cut and trimmed from the text but not rewritten, so each must be found in it: " b "
    // gives "b".
    for (const auto& [key, value] : request.arguments())
        EXPECT_NE(pieces.arguments.find(key), std::string_view::npos) << key;
}

// The first "#" ends the profile name, so "scan:/tmp/a#b" asks for a profile "scan:/tmp/a", and a
// path holding "#" needs a profile written in front. The first "=" ends a key, a repeated key
// keeps its last value, and words are case-sensitive. In " set:ab=1" the trimmed word has 3
// characters, so the cut falls after 3 + 1 = 4 characters of the untrimmed line and leaves
// ":ab=1", hence the key ":ab".
const ParseCase parseCases[] = {
    {"scan:/tmp/eicar.com", false, CommandLine::SCAN, {{"/tmp/eicar.com", ""}}, "default", true},
    {"myprofile#scanpath:/Users", false, CommandLine::SCANPATH, {{"/Users", ""}}, "myprofile", true},
    {"nosuch#scanpath:/Users", false, CommandLine::INVALID, {}, "nosuch", false},
    {"nosuch#scanpath:/Users", true, CommandLine::SCANPATH, {{"/Users", ""}}, "nosuch", false},
    {"scan:/tmp/a|/tmp/b", false, CommandLine::SCAN, {{"/tmp/a", ""}}, "default", true},
    {"scan:/tmp/a#b", false, CommandLine::INVALID, {}, "scan:/tmp/a", false},
    {"default#scan:/tmp/a#b", false, CommandLine::SCAN, {{"/tmp/a#b", ""}}, "default", true},
    {"scan:/tmp/a:b", false, CommandLine::SCAN, {{"/tmp/a:b", ""}}, "default", true},
    {"set:Server.MaxThreads=40|Server.MinThreads", false, CommandLine::SET,
     {{"Server.MaxThreads", "40"}, {"Server.MinThreads", ""}}, "default", true},
    {"set:a=1|a=2", false, CommandLine::SET, {{"a", "2"}}, "default", true},
    {"set:a=b=c", false, CommandLine::SET, {{"a", "b=c"}}, "default", true},
    {"set:a=|=x|| b ", false, CommandLine::SET, {{"a", ""}, {"x", ""}, {"b", ""}}, "default", true},
    {"myprofile#unset:common.MD5Sum", false, CommandLine::UNSET, {{"common.MD5Sum", ""}}, "myprofile", true},
    {"engines", false, CommandLine::ENGINES, {}, "default", true},
    {"engines:", false, CommandLine::ENGINES, {}, "default", true},
    {"Scan:/x", false, CommandLine::INVALID, {}, "default", true},
    {"unknown:/x", false, CommandLine::INVALID, {}, "default", true},
    {"updatevdb:EngineA", false, CommandLine::INVALID, {}, "default", true},
    {"updateVDB:EngineA", false, CommandLine::UPDATEVDB, {{"EngineA", ""}}, "default", true},
    {"", false, CommandLine::INVALID, {}, "default", true},
    {":", false, CommandLine::INVALID, {}, "default", true},
    {"ioscan:/c/f|123| x |", false, CommandLine::IOSCAN, {{"/c/f|123| x |", ""}}, "default", true},
    {"fioscan:|||", false, CommandLine::FIOSCAN, {}, "default", true},
    {"fioscan:a:b|c", false, CommandLine::FIOSCAN, {{"a:b|c", ""}}, "default", true},
    // Positional cuts count from the untrimmed text, so leading blanks mangle the line.
    {" myprofile#pid", false, CommandLine::INVALID, {}, "myprofile", true},
    {" set:ab=1", false, CommandLine::SET, {{":ab", "1"}}, "default", true},
    {"set:a = b", false, CommandLine::SET, {{"a", "= b"}}, "default", true},
    {"pid:ignored", false, CommandLine::PID, {{"ignored", ""}}, "default", true},
};

// Cases are named by their position in the table, so a row put in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineParse, ::testing::ValuesIn(parseCases));

TEST(CommandLineWords, AllThirtyTwoWordsRoundTrip)
{
    // The numbers are plain integers and not enumerators, so renumbering a command in the enum
    // fails here.
    const std::pair<const char*, int> words[] = {
        {"start", 1},     {"stop", 2},           {"reload", 3},          {"restart", 4},
        {"baseinfo", 10}, {"coreinfo", 11},      {"engines", 12},        {"updateVDB", 13},
        {"database", 14}, {"scanboot", 20},      {"scan", 21},           {"scanpath", 22},
        {"ioscan", 24},   {"fioscan", 25},       {"abort", 26},          {"profiles", 30},
        {"new", 31},      {"delete", 32},        {"set", 33},            {"get", 34},
        {"unset", 35},    {"dump", 36},          {"pid", 41},            {"perf", 42},
        {"loglevel", 43}, {"name", 44},          {"keylistchanged", 45}, {"statistics", 46},
        {"remoteserveripport", 47},              {"remotescanfail", 48}, {"clearstatistics", 49},
        {"cleanmemory", 50},
    };
    EXPECT_EQ(std::size(words), 32u);
    for (const auto& [word, id] : words) {
        const auto command = static_cast<CommandLine::Command>(id);
        EXPECT_EQ(CommandLine::commandFromWord(word), command) << word;
        EXPECT_EQ(CommandLine(command, {}).toString(""), word);
        EXPECT_EQ(CommandLine(word, false).command(), command) << word;
    }
    // Numbers from the gaps in the table and from just beyond both its ends; they give an empty
    // word.
    for (int unused : {0, 5, 9, 15, 19, 23, 27, 29, 37, 40, 51}) {
        EXPECT_EQ(CommandLine::commandWord(static_cast<CommandLine::Command>(unused)), "") << unused;
    }
}

struct BuildCase {
    CommandLine::Command command;
    Args arguments;
    const char* profile;
    const char* line;
};

TEST(CommandLineBuild, WritesProfileWordAndSortedArguments)
{
    const BuildCase cases[] = {
        {CommandLine::SCAN, {{"/tmp/a", ""}}, "default", "default#scan:/tmp/a"},
        {CommandLine::SET, {{"Server.MinThreads", ""}, {"Server.MaxThreads", "40"}}, "",
         "set:Server.MaxThreads=40|Server.MinThreads"},
        {CommandLine::BASEINFO, {}, "", "baseinfo"},
        {CommandLine::NEW, {{"", ""}}, "", "new:"},
        {CommandLine::SET, {{"a#b", "c|d=e"}}, "p", "p#set:a#b=c|d=e"}, // nothing is escaped
        {CommandLine::INVALID, {}, "", ""},
        {CommandLine::INVALID, {{"k", "v"}}, "p", "p#:k=v"},
    };
    for (const auto& c : cases) {
        CommandLine request(c.command, c.arguments);
        EXPECT_EQ(request.toString(c.profile), c.line);
        // The profile given to toString() goes into that text only; the request does not take it
        // over.
        EXPECT_TRUE(request.profileName().empty());
        EXPECT_FALSE(request.profile());
    }
}

TEST(CommandLineBuild, ArgumentAccessorsAndCopies)
{
    CommandLine request(CommandLine::UNSET, {{"b", "2"}, {"a", "1"}});
    // The first argument is the first by key order, "a", not the first one given; without
    // arguments the accessors return empty strings.
    EXPECT_EQ(request.argument(), "a");
    EXPECT_EQ(request.argumentPair(), std::make_pair(std::string("a"), std::string("1")));
    CommandLine copy(request);
    request.setArguments({});
    EXPECT_EQ(request.argument(), "");
    EXPECT_EQ(request.argumentPair(), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(copy.toString(""), "unset:a=1|b=2");
    copy = request;
    EXPECT_EQ(copy.toString(""), "unset");
}

} // namespace
