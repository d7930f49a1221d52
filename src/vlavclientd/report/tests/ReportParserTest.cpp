// Which action a detection report gets, by the profile or job that produced it.
#include "ReportFakes.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/ReportParser.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace VELTRA;

namespace {

class ReportParserTest : public ::testing::Test {
protected:
    void allowUserMonitor(bool allowed)
    {
        auto permission = std::make_shared<MapSetting>(PermissionSettingKeys);
        permission->setBool("AllowUserMonitor", allowed);
        settings->SaveModuleSetting(GroupId::SSCF, permission);
    }

    std::shared_ptr<ReportFakes::Settings> settings = std::make_shared<ReportFakes::Settings>();
    ReportFakes::Host host{settings};
    ReportParser parser{settings, &host};
};

TEST_F(ReportParserTest, OnAccessActionsFollowThePermissionAndTheLayers)
{
    settings->profile(GroupId::SSOA, {{"FileAction", "2"}, {"ArchiveAction", "1"}});
    settings->profile(GroupId::CSOA, {{"FileAction", "3"}});
    allowUserMonitor(false);
    EXPECT_EQ(parser.getFileAction("SOA", false), 2u);
    allowUserMonitor(true);
    EXPECT_EQ(parser.getFileAction("SOA", false), 3u);
    // A key the user did not set comes from the management server.
    EXPECT_EQ(parser.getArchiveAction("SOA", false), 1u);
    // No management-server group: the local one, whatever the permission says.
    settings->groups.erase(GroupId::SSOA);
    allowUserMonitor(false);
    EXPECT_EQ(parser.getFileAction("SOA", false), 3u);
    EXPECT_EQ(parser.getArchiveAction("SOA", false), 0u);
}

TEST_F(ReportParserTest, SettingsProfilesAndTheirFailActions)
{
    settings->profile(GroupId::CSOD, {{"FileAction", "1"}, {"FileFailAction", "2"}, {"ArchiveAction", "3"},
                                      {"ArchiveFailAction", "7"}});
    settings->profile(GroupId::CSMB, {{"FileAction", "3"}});
    settings->profile(FourCharId("CSOS"), {{"FileAction", "2"}});
    struct Case {
        const char* id;
        bool fail;
        unsigned file;
        unsigned archive;
    };
    const Case cases[] = {
        {"SOD", false, 1, 3}, {"SOD", true, 2, 7}, {"SMB", false, 3, 0},
        // Nothing stores "CSOS" in the daemon; the group answers when one is there.
        {"SOS", false, 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser.getFileAction(c.id, c.fail), c.file) << c.id << c.fail;
        EXPECT_EQ(parser.getArchiveAction(c.id, c.fail), c.archive) << c.id << c.fail;
    }
    settings->groups.clear();
    EXPECT_EQ(parser.getFileAction("SOS", false), 0u);
    EXPECT_EQ(parser.getFileAction("SOD", false), 0u);
}

TEST_F(ReportParserTest, JobsCarryTheirOwnActionAndOnlyExactProfileNamesAreSettings)
{
    host.scan = std::make_shared<ReportFakes::ScanModule>();
    host.scan->addJob("job-7", {{"FileAction", "2"}, {"FileFailAction", "3"}, {"ArchiveAction", "1"}});
    host.scan->addJob("sod", {{"FileAction", "1"}});
    settings->profile(GroupId::CSOD, {{"FileAction", "3"}});
    EXPECT_EQ(parser.getFileAction("job-7", false), 2u);
    EXPECT_EQ(parser.getFileAction("job-7", true), 3u);
    // A job's archive action is its file action.
    EXPECT_EQ(parser.getArchiveAction("job-7", false), 2u);
    // Lower case is a job id, and an on-access id with a qualifier is no settings profile.
    EXPECT_EQ(parser.getFileAction("sod", false), 1u);
    EXPECT_EQ(parser.getFileAction("SOA-501", false), 0u);
    EXPECT_EQ(parser.getFileAction("no-such-job", false), 0u);
}

TEST_F(ReportParserTest, WithoutScanModuleOrHostEveryJobGivesReportOnly)
{
    VeltraTesting::LogCapture log("AVClient.ReportParser");
    EXPECT_EQ(parser.getFileAction("job-7", false), 0u);
    EXPECT_EQ(parser.getArchiveAction("job-7", false), 0u);
    EXPECT_TRUE(log.contains("No scan on schedule setting found"));
    EXPECT_TRUE(log.contains("scan on schedule setting is not available"));
    EXPECT_TRUE(log.contains("getFileActionFromJobParameter for >job-7<"));
    ReportParser orphan(nullptr, nullptr);
    EXPECT_EQ(orphan.getFileAction("job-7", false), 0u);
    EXPECT_EQ(orphan.getFileAction("SOD", false), 0u);
}

} // namespace
