// The restart detection of the disable until the next system start.
#include "vlavclientd/onaccess/BootTimeHelper.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <fstream>

using namespace VELTRA::RealTimeProtection;

namespace {

// Each test gets its own directory with a configuration file holding one unrelated key, and a boot
// time it can move: a restart is played by boot->Set.
class BootTime : public testing::Test {
protected:
    void SetUp() override { std::ofstream(config) << "ReportSocket = /x\n"; }
    // Loads the file anew on each call, so the tests see what was saved and not what a helper
    // holds in memory. "(none)" tells a missing key from an empty one.
    std::string Stored(const std::string& key)
    {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(new Poco::Util::PropertyFileConfiguration(config));
        return file->getString(key, "(none)");
    }

    // Declared before config, whose initialiser uses it.
    VeltraTesting::TempDir dir;
    const std::string config = dir / "avclient.properties";
    std::shared_ptr<VELTRA::FixedBootTimeSource> boot = std::make_shared<VELTRA::FixedBootTimeSource>(1709277342);
};

TEST_F(BootTime, IsWrittenInUtcToTheSecond)
{
    BootTimeHelper helper(config, boot);
    EXPECT_EQ(helper.SystemBootTime(), "2024-03-01T07:15:42Z");
    EXPECT_EQ(helper.SystemBootTimeSecond(), 1709277342);
    // One second before the epoch: a negative time has to come out as the last second of 1969.
    boot->Set(-1);
    EXPECT_EQ(helper.SystemBootTime(), "1969-12-31T23:59:59Z");
}

TEST_F(BootTime, ARestartIsADifferentBootTimeThanTheStoredOne)
{
    BootTimeHelper helper(config, boot);
    // Nothing stored: the boot time is stored, no restart.
    EXPECT_FALSE(helper.SystemRebooted());
    EXPECT_EQ(Stored("lastReboot"), "2024-03-01T07:15:42Z");
    EXPECT_FALSE(helper.SystemRebooted());
    // Others changed the file meanwhile: their keys stay.
    std::ofstream(config, std::ios::app) << "Other = kept\n";
    boot->Set(1709277342 + 3600);
    // Asked twice, because noticing a restart does not store the new boot time: the answer stays
    // true until ClearLastRebootTime.
    EXPECT_TRUE(helper.SystemRebooted());
    EXPECT_TRUE(helper.SystemRebooted());
    helper.ClearLastRebootTime();
    EXPECT_EQ(Stored("lastReboot"), "");
    EXPECT_EQ(Stored("Other"), "kept");
    EXPECT_EQ(Stored("ReportSocket"), "/x");
    // Forgotten: the current boot time is stored again.
    EXPECT_FALSE(helper.SystemRebooted());
    EXPECT_EQ(Stored("lastReboot"), "2024-03-01T08:15:42Z");
}

TEST_F(BootTime, ASecondHelperSeesTheStoredBootTime)
{
    // This helper is gone after the statement, so the next one can know the boot time only from
    // the file.
    BootTimeHelper(config, boot).SystemRebooted();
    boot->Set(1709277342 + 60);
    EXPECT_TRUE(BootTimeHelper(config, boot).SystemRebooted());
}

TEST_F(BootTime, FailuresToSaveAreLoggedAndTheValueKeptInMemory)
{
    BootTimeHelper helper(config, boot);
    VeltraTesting::LogCapture log("OnAccess-MacOS.SystemUtilities");
    // A directory in the file's place makes saving fail even for root, whom file permissions would
    // not stop.
    Poco::File(config).remove();
    Poco::File(config).createDirectory();
    EXPECT_FALSE(helper.SystemRebooted());
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR,
                                 "Failed to save lastReboot time 2024-03-01T07:15:42Z into " + config + ": "));
    boot->Set(1);
    // Nothing could be written, so the earlier boot time compared here comes from memory.
    EXPECT_TRUE(helper.SystemRebooted());
    helper.ClearLastRebootTime();
    EXPECT_TRUE(log.contains("Failed to clear lastBoot time in " + config, Poco::Message::PRIO_ERROR));
}

TEST_F(BootTime, AFileThatCannotBeLoadedFailsTheHelper)
{
    EXPECT_THROW(BootTimeHelper(dir / "missing.properties", boot), Poco::Exception);
}

} // namespace
