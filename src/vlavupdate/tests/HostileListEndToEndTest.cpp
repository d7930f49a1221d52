// The real vlavupdate when the update server's file list is nested a few hundred thousand
// levels deep: the list is refused as one that does not parse, the run
// ends normally, and the installed signatures stay active.
#include "ToolFixture.h"

#include "testing/NestedXml.h"

#include <gmock/gmock.h>

#include <string>

using testing::HasSubstr;

namespace VlavupdateTesting {
namespace {

class VlavupdateHostileList : public ToolFixture {};

TEST_F(VlavupdateHostileList, AFileListNestedTooDeepIsRefusedAndChangesNothing)
{
    startScanServer();
    offerBd(bdSet(NewBdVersion, "BD signatures of the new set", ""));
    scenario.configure([&](UpdateServerScenario::Script& s) { s.rawList = VeltraTesting::NestedXml(); });
    const Run run = runTool(daemonArguments("EngineA"), daemonCredentials());
    EXPECT_LT(run.status, 128) << "ended by a signal: " << run.err.substr(0, 2000);
    EXPECT_THAT(run.err, testing::ContainsRegex("Error parsing update server XML: [^\n]*nested deeper than 32 levels"));
    EXPECT_EQ(server.countTo("/files/upfilessha.xml.zip"), 1u);
    EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
    EXPECT_EQ(info("baseinfo:EngineA", "Version"), OldBdVersion);
}

} // namespace
} // namespace VlavupdateTesting
