// Which status notifications a managed machine's tray shows as the daemon's status
// changes: the connection alone, then monitor, daemon and scan server in one text.
#include "vlclientui-notifier/StatusChangeTracker.h"

#include <gtest/gtest.h>

namespace {

using VELTRA::ConfigSetting;

// SetUp describes a healthy managed machine, and Update hands that configuration with a fixed time
// to the tracker, which returns the texts to show. The tracker remembers earlier calls, so the
// order of updates within a test matters. An empty list means nothing new to tell, not that all
// parts run. Many tests therefore begin with an Update that takes the connection text out of the
// way.
class StatusChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        config.HQSConnectStatus(ConfigSetting::STATUS_YES);
        config.HQSSyncInterval(60);
        config.HQSLastSyncTime(now.addSecs(-30).toString(Qt::ISODate).toStdString());
        config.IsVlavclientdRunning(ConfigSetting::STATUS_YES);
        config.IsScanServerRunning(ConfigSetting::STATUS_YES);
        config.MonitorStatus(VELTRA::SOA_STATUS_ON);
        config.SOAModuleLoaded(true);
    }
    QStringList Update() { return tracker.Update(config, now); }

    // Taken once, so a sync age set in a test does not grow while the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    ConfigSetting config;
    StatusChangeTracker tracker;
};

TEST_F(StatusChanges, TheFirstAnswerNamesTheConnectionAndRecordsRunningPartsSilently)
{
    EXPECT_EQ(Update(), QStringList{"Connected to HQS"});
    // 2 is the recorded state of a running part.
    EXPECT_EQ(tracker.daemonState, 2);
    EXPECT_EQ(tracker.scanServerState, 2);
    EXPECT_EQ(Update(), QStringList{});
}

TEST_F(StatusChanges, AnOldOrMissingSyncIsNoConnection)
{
    // With an interval of 60 the limit is twice that: 121 s is too old, while 120 s still counts
    // as connected.
    config.HQSLastSyncTime(now.addSecs(-121).toString(Qt::ISODate).toStdString());
    EXPECT_EQ(Update(), QStringList{"No connection to HQS"});
    config.HQSLastSyncTime(now.addSecs(-120).toString(Qt::ISODate).toStdString());
    EXPECT_EQ(Update(), QStringList{"Connected to HQS"});
    config.HQSSyncInterval(0);
    EXPECT_EQ(Update(), QStringList{"No connection to HQS"});
    config.HQSSyncInterval(60);
    config.HQSLastSyncTime("not a time");
    // Text that is no time counts as connected; only an empty one counts as never synchronised.
    EXPECT_EQ(Update(), QStringList{"Connected to HQS"});
    config.HQSLastSyncTime("");
    EXPECT_EQ(Update(), QStringList{"No connection to HQS"});
}

TEST_F(StatusChanges, ADaemonThatStopsIsNamedAtEachStopOnly)
{
    Update();
    config.IsVlavclientdRunning(ConfigSetting::STATUS_NO);
    EXPECT_EQ(Update(), QStringList{"Vlavclientd is not running"});
    config.IsVlavclientdRunning(ConfigSetting::STATUS_YES);
    // The return is not announced, but it makes the next stop news again.
    EXPECT_EQ(Update(), QStringList{});
    config.IsVlavclientdRunning(ConfigSetting::STATUS_NO);
    EXPECT_EQ(Update(), QStringList{"Vlavclientd is not running"});
}

TEST_F(StatusChanges, TheMonitorIsNamedOnceAndJoinsTheOtherLines)
{
    Update();
    config.MonitorStatus(VELTRA::SOA_STATUS_OFF);
    config.IsVlavclientdRunning(ConfigSetting::STATUS_NO);
    config.IsScanServerRunning(ConfigSetting::STATUS_UNKNOWN);
    // An unknown scan server state is worded like a stopped one.
    EXPECT_EQ(Update(), QStringList{"Monitor is disabled\nVlavclientd is not running\nScan server is not running"});
    config.MonitorStatus(VELTRA::SOA_STATUS_ON);
    Update();
    config.MonitorStatus(VELTRA::SOA_STATUS_OFF);
    // Unlike the daemon, the monitor is not named again after it was on in between.
    EXPECT_EQ(Update(), QStringList{});
}

TEST_F(StatusChanges, AMonitorWithoutTheOnAccessModuleIsNotNamed)
{
    config.SOAModuleLoaded(false);
    config.MonitorStatus(VELTRA::SOA_STATUS_OFF);
    EXPECT_EQ(Update(), QStringList{"Connected to HQS"});
}

} // namespace
