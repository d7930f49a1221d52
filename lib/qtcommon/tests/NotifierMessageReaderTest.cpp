// The GUI's side of the tray socket against a stand-in tray on a temporary home folder.
#include "qtcommon/NotifierMessageReader.h"

#include "testing/CommandRelay.h"
#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"
#include "testing/gui/QtTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <filesystem>

using testing::ElementsAre;
// The tray's socket: answers each connection with the next scripted text, closes the
// ones beyond the script without a message, and records the requests.
using StandInTray = VeltraTesting::TestScanServer;
using Answer = VeltraTesting::TestScanServer::Answer;

namespace {

constexpr int WaitMs = 20000;

class NotifierMessageReaderTest : public ::testing::Test {
protected:
    NotifierMessageReaderTest() { std::filesystem::create_directories(home.path() + "/.veltra"); }
    std::string socketPath() const { return home.path() + "/.veltra/vlclientuisock"; }

    VeltraTesting::TempDir home;
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
};

TEST_F(NotifierMessageReaderTest, EachClickArrivesOnceAndSilentPollsBringNothing)
{
    ASSERT_EQ(NotifierMessageReader::SocketPath().toStdString(), socketPath());
    StandInTray tray(socketPath());
    tray.script(Answer::Reply, "ScanPage");
    tray.script(Answer::Reply, "report={\"State\":\"6\"}\n");
    NotifierMessageReader reader(nullptr, 10);
    QSignalSpy received(&reader, &NotifierMessageReader::signal_ReceiveReport);
    reader.start();
    const auto exchanges = tray.exchanges(5);
    ASSERT_GE(exchanges.size(), 5u);
    for (const auto& exchange : exchanges)
        EXPECT_EQ(exchange.request, "ClickedMessage");
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(0).at(0).toString(), "ScanPage");
    EXPECT_EQ(received.at(1).at(0).toString(), "report={\"State\":\"6\"}\n");
}

TEST_F(NotifierMessageReaderTest, WithoutTrayNothingArrivesAndTheReaderKeepsTrying)
{
    NotifierMessageReader reader(nullptr, 10);
    QSignalSpy received(&reader, &NotifierMessageReader::signal_ReceiveReport);
    reader.start();
    EXPECT_FALSE(received.wait(100));
    // A tray that starts later is found.
    StandInTray tray(socketPath());
    tray.script(Answer::Reply, "QuarantinePage");
    ASSERT_TRUE(received.wait(WaitMs));
    EXPECT_EQ(received.at(0).at(0).toString(), "QuarantinePage");
}

TEST_F(NotifierMessageReaderTest, StopDuringThePauseEndsTheReaderAtOnce)
{
    StandInTray tray(socketPath());
    NotifierMessageReader reader(nullptr, 3600 * 1000); // pauses for an hour
    reader.start();
    ASSERT_EQ(tray.exchanges(1).size(), 1u);
    const auto before = std::chrono::steady_clock::now();
    reader.Stop();
    ASSERT_TRUE(reader.wait(WaitMs));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(NotifierMessageReaderTest, StopDuringAnExchangeIsNotLost)
{
    // A tray that never answers: the exchange ends by its time-out. The stop comes
    // meanwhile and must not wait for the (hour-long) pause that would follow.
    VeltraTesting::CommandRelay silentTray(socketPath(), "");
    NotifierMessageReader reader(nullptr, 3600 * 1000, 300);
    reader.start();
    ASSERT_TRUE(silentTray.waitForRequests(1));
    const auto before = std::chrono::steady_clock::now();
    reader.Stop();
    ASSERT_TRUE(reader.wait(WaitMs));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(NotifierMessageReaderTest, AStoppedReaderCanBeStartedAgain)
{
    StandInTray tray(socketPath());
    NotifierMessageReader reader(nullptr, 10);
    reader.Stop();
    reader.start();
    ASSERT_TRUE(reader.wait(WaitMs)); // stopped before it began: no poll
    reader.Start();
    reader.start();
    const auto exchanges = tray.exchanges(2);
    ASSERT_GE(exchanges.size(), 2u);
}

TEST_F(NotifierMessageReaderTest, TheMenuRequestIsOneMessageWithoutWaitingForAnAnswer)
{
    NotifierMessageReader reader;
    reader.SendShowTrayMenuRequest(); // no tray: nothing happens
    StandInTray tray(socketPath());
    reader.SendShowTrayMenuRequest();
    const auto exchanges = tray.exchanges(1);
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges.front().request, "ShowTrayMenu");
}

} // namespace
