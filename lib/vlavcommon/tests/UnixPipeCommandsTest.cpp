/*
 * Checks UnixPipeCommands, which runs a chain of programs, feeds the output of each to the next
 * and returns what the last one prints. With stopOnFailure the commands run one after the other
 * and a failure ends the chain; without it they run side by side and a program's failing status is
 * ignored. The fixture puts its own scripts on PATH, and their log shows which of them ran, which
 * the returned text alone cannot tell. The cases form a table whose names become the test names.
 */
#include "vlavcommon/UnixPipeCommands.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

using VELTRA::UnixPipeCommands;
using Commands = std::vector<UnixPipeCommands::Command>;

struct PipeCase {
    const char* name;
    Commands commands;
    // Also decides how the log is compared: in exact order when true, but as an unordered
    // collection of lines when false, since programs running side by side may write in any order.
    bool stopOnFailure;
    std::string output;
    std::string log; // which of our scripts ran (in order when run one after the other)
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PipeCase.
void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

// A multiset keeps repeated lines, so a script that ran twice is not mistaken for one that ran
// once.
std::multiset<std::string> Lines(const std::string& text)
{
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// Puts small recording scripts first on PATH: "rec" prints each argument in
// brackets, "fail" exits with 3, "noisy" floods both output streams; each
// notes its name in a log file.
class UnixPipeCommandsTest : public ::testing::TestWithParam<PipeCase> {
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        // A PATH that is not set is remembered as empty text, so TearDown leaves it set but empty.
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir.path() + ":" + m_oldPath).c_str(), 1);
        // The path goes into the scripts between single quotes, so it may hold blanks but no
        // single quote.
        const std::string log = m_dir / "log";
        // The quoted "$@" keeps each argument whole, so an empty one still prints "[]".
        writeScript("rec", "echo rec >> '" + log + "'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        writeScript("fail", "echo fail >> '" + log + "'\nexit 3\n");
        // 300000 bytes are more than a pipe holds by default on Linux (65536), so the script
        // blocks until someone reads. The error stream comes first: a caller that waited for
        // standard output alone would hang.
        writeScript("noisy", "echo noisy >> '" + log + "'\nyes abcdefghi | head -c 300000 >&2\n"
                             "yes abcdefghi | head -c 300000\n");
    }
    void TearDown() override { ::setenv("PATH", m_oldPath.c_str(), 1); }

    void writeScript(const std::string& name, const std::string& body)
    {
        // The unnamed stream closes at the end of this statement, so the script is complete and no
        // longer open for writing when it is started.
        std::ofstream(m_dir / name) << "#!/bin/sh\n" << body;
        ::chmod((m_dir / name).c_str(), 0755);
    }
    std::string log()
    {
        // While no script has run there is no log file, and the result is the empty text that
        // several cases expect.
        std::ifstream in(m_dir / "log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    VeltraTesting::TempDir m_dir;
    std::string m_oldPath;
};

TEST_P(UnixPipeCommandsTest, RunsThePipeline)
{
    const PipeCase& c = GetParam();
    EXPECT_EQ(UnixPipeCommands::Execute(c.commands, c.stopOnFailure), c.output);
    if (c.stopOnFailure)
        EXPECT_EQ(log(), c.log);
    else
        EXPECT_EQ(Lines(log()), Lines(c.log));
}

// A shell would split, expand or interpret these arguments; one bracketed line for each,
// unchanged, shows that none does so on the way.
const std::string kLiteralArgs = "[a b]\n[$HOME]\n[*]\n[;]\n[]\n['x'|y]\n";

// A command that is empty or names no program differs from one that fails: even side by side the
// text is empty and the following "rec" leaves no log line, whereas after "fail" it still prints
// "[after]". The 300000 that wc counts are the standard output of "noisy" alone; its equally long
// error output is not passed on.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnixPipeCommandsTest,
    ::testing::Values(
        PipeCase{"ArgumentsReachTheProgramUntouched", {{"rec", "a b", "$HOME", "*", ";", "", "'x'|y"}}, true,
                 kLiteralArgs, "rec\n"},
        PipeCase{"ArgumentsUntouchedSideBySide", {{"rec", "a b", "$HOME", "*", ";", "", "'x'|y"}}, false,
                 kLiteralArgs, "rec\n"},
        PipeCase{"OutputFeedsTheNextCommand", {{"rec", "x", "y"}, {"grep", "y"}, {"tr", "y", "z"}}, true, "[z]\n",
                 "rec\n"},
        PipeCase{"OutputFeedsTheNextCommandSideBySide", {{"rec", "x", "y"}, {"grep", "y"}}, false, "[y]\n", "rec\n"},
        PipeCase{"GrepMatchingNothingStops", {{"rec", "x"}, {"grep", "nomatch"}}, true, "", "rec\n"},
        PipeCase{"GrepMatchingNothingSideBySide", {{"rec", "x"}, {"grep", "nomatch"}}, false, "", "rec\n"},
        PipeCase{"FailureStopsBeforeTheNextCommand", {{"fail"}, {"rec", "after"}}, true, "", "fail\n"},
        PipeCase{"FailureIgnoredSideBySide", {{"fail"}, {"rec", "after"}}, false, "[after]\n", "fail\nrec\n"},
        PipeCase{"FirstCommandReadsEmptyInput", {{"cat"}}, true, "", ""},
        PipeCase{"EmptyListGivesEmptyText", {}, true, "", ""},
        // A command started before the empty one may or may not have run by the time it
        // is ended, so side by side the empty command comes first.
        PipeCase{"EmptyCommandGivesEmptyText", {{}, {"rec", "x"}}, false, "", ""},
        PipeCase{"EmptyCommandAfterAFinishedOneGivesEmptyText", {{"rec", "x"}, {}}, true, "", "rec\n"},
        PipeCase{"MissingProgramGivesEmptyText", {{"rec", "x"}, {"no-such-program-here"}}, true, "", "rec\n"},
        PipeCase{"MissingProgramSideBySide", {{"no-such-program-here"}, {"rec", "x"}}, false, "", ""},
        PipeCase{"LargeOutputsAreDrainedWhileWaiting", {{"noisy"}, {"wc", "-c"}}, true, "300000\n", "noisy\n"},
        PipeCase{"LargeOutputsAreDrainedSideBySide", {{"noisy"}, {"wc", "-c"}}, false, "300000\n", "noisy\n"},
        PipeCase{"ReaderEndingEarlyEndsTheProducer", {{"yes"}, {"head", "-n", "2"}}, false, "y\ny\n", ""}),
    [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

TEST_F(UnixPipeCommandsTest, ExitStatusIsTheProgramsOwn)
{
    EXPECT_EQ(UnixPipeCommands::ExitStatus({"fail"}), 3);
    EXPECT_EQ(UnixPipeCommands::ExitStatus({"rec", "a b"}), 0);
    // The noisy one is drained, so it ends.
    EXPECT_EQ(UnixPipeCommands::ExitStatus({"noisy"}), 0);
    // -1 means that no program ran; it cannot be confused with a program's own status, which lies
    // between 0 and 255.
    EXPECT_EQ(UnixPipeCommands::ExitStatus({"no-such-program-here"}), -1);
    EXPECT_EQ(UnixPipeCommands::ExitStatus({}), -1);
    // The calls run one after the other, so the order is fixed, and the two that gave -1 leave no
    // line.
    EXPECT_EQ(log(), "fail\nrec\nnoisy\n");
}

TEST(UnixPipeCommandsStream, ReadsEverythingToTheEnd)
{
    std::string text(10000, 'q');
    text += "\nend\0x";
    std::istringstream in(text);
    // The line break inside the text has to survive, and none may be added at the end.
    EXPECT_EQ(UnixPipeCommands::StdStringFromStream(in), text);
}

} // namespace
