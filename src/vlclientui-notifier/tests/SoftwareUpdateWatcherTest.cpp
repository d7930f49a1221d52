// The software-update watcher on managed and unmanaged machines: which file contents
// offer an update or ask to uninstall, how often, and how the updater application (a
// recording stand-in at its installed path) is started.
#include "TrayTestSupport.h"

#include "vlclientui-notifier/SoftwareUpdateWatcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// The tests put settings files below a temporary root, build a watcher with Make and read what it
// emitted from two signal spies. The probe given to Make selects the managed or the unmanaged
// side. A file is evaluated in one of three ways: by the start timer, by the file watch, or by a
// direct call of the file-changed slot, which emits before it returns. Clicks have effects in
// another process and on a socket, so these are waited for: the arguments a recording script wrote
// down and the requests a fake daemon received.
const std::string Updater = "/opt/veltra/bin/Upgrado";
const std::string Business = "/etc/veltra/B2BPgmUpdate.cfg";
const std::string Retail = "/etc/veltra/RetailPgmUpdate.cfg";

class UpdateWatcher : public ::testing::Test {
protected:
    // The default delay of 60000 ms is far beyond the 5 s waits, so the start check cannot add
    // signals to tests that call the slots themselves. Tests of the start check pass 10.
    std::unique_ptr<SoftwareUpdateWatcher> Make(bool business, int startDelayMs = 60000)
    {
        auto watcher = std::make_unique<SoftwareUpdateWatcher>(
            nullptr, SoftwareUpdateWatcher::Options{startDelayMs, daemon.Path(), [business] { return business; }});
        // Both spies are connected before the event loop can run the start timer, so its signals
        // are not lost. A second Make in one test would replace the spies and their counts.
        updates = std::make_unique<QSignalSpy>(watcher.get(), &SoftwareUpdateWatcher::signal_ProgramUpdate_received);
        uninstalls =
            std::make_unique<QSignalSpy>(watcher.get(), &SoftwareUpdateWatcher::signal_ProgramUninstall_received);
        return watcher;
    }
    std::vector<int> Updates()
    {
        // The first argument of each update signal, in the order of emission; uninstall signals
        // are not among them.
        std::vector<int> values;
        for (const auto& call : *updates)
            values.push_back(call.at(0).toInt());
        return values;
    }
    std::optional<std::vector<std::string>> UpdaterStartedWith()
    {
        // No value means the updater never ran, an empty vector that it ran without arguments.
        // Since an optional without a value equals no vector, the comparisons in the tests also
        // fail when nothing was started.
        std::optional<std::vector<std::string>> arguments;
        (void)QTest::qWaitFor([&] { return (arguments = TrayTest::RecordedArguments(home.root, Updater)).has_value(); },
                        5000);
        return arguments;
    }

    // Has to stay ahead of the daemon: the socket path is made from this root, and in reverse
    // order of destruction the daemon's thread is joined before the root goes.
    TrayTest::HomeRoot home;
    TrayTest::FakeDaemon daemon{home.root("/var/run/veltra/avclient")};
    std::unique_ptr<QSignalSpy> updates;
    std::unique_ptr<QSignalSpy> uninstalls;
};

TEST_F(UpdateWatcher, AManagedUpdateIsOfferedOnceADayUntilItIsDone)
{
    home.root.writeFile(Business, "B2BProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n");
    auto watcher = Make(true, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates->count() == 1; }, 5000));
    // A managed offer carries the value 0.
    EXPECT_EQ(Updates(), std::vector<int>{0});
    EXPECT_EQ(watcher->Pending(), SoftwareUpdateWatcher::UpdateOffered);
    // Within the day a change of the file does not offer it again.
    watcher->BusinessProgramUpdateFileChanged(QString());
    // The same direct call does emit where nothing was offered before, so the unchanged count
    // comes from the remembered offer and not from the way of calling.
    EXPECT_EQ(updates->count(), 1);
}

TEST_F(UpdateWatcher, ADoneTimeAtOrAfterTheAvailableTimeEndsTheOffer)
{
    home.root.writeFile(Business, "B2BProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n"
                                  "B2BProgramUpdateDoneTime = 2026-12-01T10:00:00Z\n");
    auto watcher = Make(true);
    watcher->BusinessProgramUpdateFileChanged(QString());
    // Equal times count as done. This silent check must not use up the day's offer either, or the
    // call below would emit nothing.
    EXPECT_EQ(updates->count(), 0);
    home.root.writeFile(Business, "B2BProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n"
                                  "B2BProgramUpdateDoneTime = 2026-12-01T09:59:59Z\n");
    watcher->BusinessProgramUpdateFileChanged(QString());
    // Done at 09:59:59 is one second before the available time of 10:00:00, so the update is still
    // open.
    EXPECT_EQ(updates->count(), 1);
}

TEST_F(UpdateWatcher, AnUnparsableAvailableTimeIsNowSoAnEarlierDoneTimeStillOffers)
{
    home.root.writeFile(Business, "B2BProgramUpdateAvailableTime = soon\n"
                                  "B2BProgramUpdateDoneTime = 2026-12-01T09:59:59Z\n");
    auto watcher = Make(true);
    watcher->BusinessProgramUpdateFileChanged(QString());
    EXPECT_EQ(updates->count(), 1);
}

TEST_F(UpdateWatcher, AnUninstallRequestRepeatsAndStartsTheUpdaterWithUninstall)
{
    TrayTest::RecordingProgram(home.root, Updater);
    home.root.writeFile(Business, "B2BProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n"
                                  "B2BProgramUninstallTime = 2026-12-02T10:00:00Z\n");
    auto watcher = Make(true);
    watcher->BusinessProgramUpdateFileChanged(QString());
    watcher->BusinessProgramUpdateFileChanged(QString());
    // Two evaluations give two signals, unlike an update offer, which is held back for a day.
    EXPECT_EQ(uninstalls->count(), 2);
    // The file has an available time as well; the uninstall time decides what is pending and so
    // which argument the click passes.
    EXPECT_EQ(watcher->Pending(), SoftwareUpdateWatcher::UninstallRequested);
    watcher->slot_ProgramUpdateNotificationClicked();
    EXPECT_EQ(UpdaterStartedWith(), std::vector<std::string>{"uninstall"});
    // A request would arrive on the daemon's thread, so an absent one can only be checked after
    // leaving it some time.
    QTest::qWait(100);
    EXPECT_TRUE(daemon.Requests().empty()); // no "done" for an uninstallation
}

TEST_F(UpdateWatcher, AnAcceptedManagedUpdateStartsTheUpdaterAndTellsTheDaemon)
{
    TrayTest::RecordingProgram(home.root, Updater);
    home.root.writeFile(Business, "B2BProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n");
    auto watcher = Make(true);
    watcher->BusinessProgramUpdateFileChanged(QString());
    watcher->slot_ProgramUpdateNotificationClicked();
    EXPECT_EQ(UpdaterStartedWith(), std::vector<std::string>{"update"});
    // The updater's record and the daemon's request come from different processes and threads, so
    // seeing the first says nothing about the second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !daemon.Requests().empty(); }, 5000));
    EXPECT_EQ(daemon.Requests(), std::vector<std::string>{"B2BPGMUPDATEDONE\n"});
}

TEST_F(UpdateWatcher, AClickWithNothingPendingStartsTheUpdaterWithoutArguments)
{
    TrayTest::RecordingProgram(home.root, Updater);
    auto watcher = Make(true);
    watcher->slot_ProgramUpdateNotificationClicked();
    // The script creates its record even without arguments, which tells this start from no start.
    // On an unmanaged machine the same click passes "update".
    EXPECT_EQ(UpdaterStartedWith(), std::vector<std::string>{});
}

TEST_F(UpdateWatcher, TheRetailFileReportsItsStatusAndAnAvailableUpdate)
{
    home.root.writeFile(Retail, "UpdateStatus = 5\n");
    auto watcher = Make(false, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates->count() == 1; }, 5000));
    EXPECT_EQ(Updates(), std::vector<int>{5});
    home.root.writeFile(Retail, "UpdateStatus = 0\nProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n");
    watcher->RetailProgramUpdateFileChanged(QString::fromStdString(home.root(Retail)));
    // Only one 0 is added: it belongs to the offer, since a status of 0 is not reported by itself.
    // Otherwise the list would be 5, 0, 0.
    EXPECT_EQ(Updates(), (std::vector<int>{5, 0}));
    // Both keys: the status first, then the offer.
    home.root.writeFile(Retail, "UpdateStatus = 3\nProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n");
    watcher->RetailProgramUpdateFileChanged(QString::fromStdString(home.root(Retail)));
    // The offer comes again at the next evaluation, so the managed side's daily limit does not
    // hold here.
    EXPECT_EQ(Updates(), (std::vector<int>{5, 0, 3, 0}));
}

TEST_F(UpdateWatcher, AChangedRetailFileIsEvaluatedAgain)
{
    home.root.writeFile(Retail, "UpdateStatus = 0\n");
    auto watcher = Make(false);
    home.root.writeFile(Retail, "ProgramUpdateAvailableTime = 2026-12-01T10:00:00Z\n");
    // With the start check 60 s away, only the file watch can bring this signal. One write may be
    // reported as several changes, hence at least one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return updates->count() >= 1; }, 5000));
    EXPECT_EQ(Updates().front(), 0);
}

TEST_F(UpdateWatcher, AMissingOrBrokenRetailFileOffersNothing)
{
    auto watcher = Make(false);
    watcher->RetailProgramUpdateFileChanged(QString::fromStdString(home.root(Retail)));
    home.root.writeFile(Retail, "UpdateStatus = many\n");
    watcher->RetailProgramUpdateFileChanged(QString::fromStdString(home.root(Retail)));
    // A status that is no number is dropped and not read as 0 or passed on.
    EXPECT_EQ(updates->count(), 0);
}

TEST_F(UpdateWatcher, ARetailClickStartsTheUpdaterAndWatchesItsFlagFileOnce)
{
    TrayTest::RecordingProgram(home.root, Updater);
    std::filesystem::create_directories(home.home("/.veltra"));
    auto watcher = Make(false);
    watcher->slot_ProgramUpdateNotificationClicked();
    EXPECT_EQ(UpdaterStartedWith(), std::vector<std::string>{"update"});
    const QString flag = QString::fromStdString(home.home("/.veltra/CocoaUpdateFlagFile"));
    // The watch on the flag file begins with the click, not with the watcher's construction.
    EXPECT_TRUE(watcher->Watched().contains(flag));
    home.root.writeFile("/home/user/.veltra/CocoaUpdateFlagFile", "UpdateStatus = 7\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates->count() == 1; }, 5000));
    EXPECT_EQ(Updates(), std::vector<int>{7});
    // The first report ends the watch, so later writes to the flag file are not followed until it
    // is watched again.
    EXPECT_FALSE(watcher->Watched().contains(flag));
}

TEST_F(UpdateWatcher, AMissingUpdaterIsOnlyLogged)
{
    auto watcher = Make(false);
    watcher->slot_ProgramUpdateNotificationClicked();
    EXPECT_EQ(updates->count(), 0);
    // No program was put at the updater's path, so the click must leave neither a signal nor a
    // flag file behind.
    EXPECT_FALSE(std::filesystem::exists(home.home("/.veltra/CocoaUpdateFlagFile")));
}

} // namespace
