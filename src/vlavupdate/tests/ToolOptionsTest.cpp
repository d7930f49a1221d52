// The tool's command line as a caller meets it: help, option errors, the engine argument,
// and what is printed and returned when an engine update cannot start.
#include "ToolFixture.h"

#include <gmock/gmock.h>

#include <filesystem>

using testing::HasSubstr;

namespace VlavupdateTesting {
namespace {

class VlavupdateOptions : public ToolFixture {};

TEST_F(VlavupdateOptions, HelpAndOptionErrors)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {{"--Help"}, 0, "Usage: vlavupdate [<options>]"},
        {{"-h"}, 0, "--BackupCount=<1-10>"},
        {{"--Help", "EngineA"}, 0, "Display this help screen"},
        {{"--Bogus=1"}, 78, "Unknown option"},
        {{"--Pasword=top-secret"}, 78, "Pasword"},
        {{"--Username"}, 78, "Missing option argument"},
        {{"--Token=a", "--Token=b"}, 78, "Token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Valid credentials are handed over even here, so the absence of requests at the end is
        // due to the options and not to a missing account.
        const Run run = runTool(c.args, daemonCredentials());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.errorPart));
        EXPECT_THAT(run.err, testing::Not(HasSubstr("top-secret"))) << "a mistyped option's value is never shown";
    }
    EXPECT_TRUE(server.requests().empty()) << "nothing was updated";
}

TEST_F(VlavupdateOptions, EngineArgumentAndUpdatesThatCannotStart)
{
    struct Case {
        const char* title;
        bool profileFile;
        std::vector<std::string> args;
        bool credentials;
        std::string out;
        int status;
    };
    // Section names are case-sensitive: "engineb" matches nothing and ends with 0, while "EngineB"
    // starts an update. Without an account the status is 255, the low eight bits of -1, but only a
    // BD result is also printed. With no engine argument both are tried and the BD result is the
    // one printed.
    const std::vector<Case> cases = {
        {"an unknown section updates nothing", true, {"engineb"}, true, "", 0},
        {"nor without the profile file", false, {"engineb"}, true, "", 0},
        {"BD update without an account prints -1", true, {"EngineA"}, false, "-1", 255},
        {"own-engine update without an account prints nothing", true, {"EngineB"}, false, "", 255},
        {"both engines without the profile file: the BD result counts", false, {}, false, "-1", 255},
        {"only the own engine without the profile file", false, {"EngineB"}, false, "", 255},
    };
    // Kept so that the profile can be written back after each case; otherwise one case that
    // removes it would change all that follow.
    const std::string profile = root.readFile("/etc/veltra/vlav.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (!c.profileFile)
            std::filesystem::remove(root("/etc/veltra/vlav.ini"));
        // An empty string makes runTool hand over no credentials at all.
        const Run run = runTool(c.args, c.credentials ? daemonCredentials() : std::string());
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.status) << run.err;
        root.writeFile("/etc/veltra/vlav.ini", profile);
    }
    // Checked once for all cases: an unknown section or a missing account must stop the tool
    // before it contacts the update server.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace VlavupdateTesting
