// The tray socket as the GUI reaches it: what "ClickedMessage" answers and when,
// "ShowTrayMenu", requests it does not know, several requests on one connection, and the
// protection of the folder and the socket.
#include "TrayTestSupport.h"

#include "vlclientui-notifier/NotificationLocalSocketServer.h"
#include "vlsocket/Socket.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <optional>

#include <sys/stat.h>

namespace {

class TraySocket : public ::testing::Test {
protected:
    void Start()
    {
        server = std::make_unique<NotificationLocalSocketServer>(nullptr, 2000);
        ASSERT_TRUE(server->StartSocketServer());
        server->start();
    }
    void TearDown() override
    {
        if (server) {
            server->Stop();
            server->wait();
        }
    }
    // One connection: sends the requests, then reads every reply until the server closes.
    std::vector<std::string> Exchange(const std::vector<std::string>& requests)
    {
        return TrayTest::AskTraySocket(home.home("/.veltra/vlclientuisock"), requests);
    }
    mode_t Mode(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // Waits until the server thread has taken the stored texts' change (a slot call).
    void Click(const QString& message) { server->slot_Message_Clicked(message); }

    TrayTest::HomeRoot home;
    std::unique_ptr<NotificationLocalSocketServer> server;
};

using Replies = std::vector<std::string>;

TEST_F(TraySocket, AnswersAClickedTextOnceAndNothingBeforeOrAfter)
{
    Start();
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{});
    Click("report={\"State\":\"6\"}\n");
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{"report={\"State\":\"6\"}\n"});
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{});
    // The same text again is not news; another one is.
    Click("report={\"State\":\"6\"}\n");
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{});
    Click("report={\"State\":\"2\"}\n");
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{"report={\"State\":\"2\"}\n"});
}

TEST_F(TraySocket, SendsTheClickedTextBeforeThePageWhenBothChanged)
{
    Start();
    server->slot_Button_Clicked("QuarantinePage");
    Click("report=x\n");
    EXPECT_EQ(Exchange({"ClickedMessage"}), (Replies{"report=x\n", "QuarantinePage"}));
    server->slot_Button_Clicked("ScanPage");
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{"ScanPage"});
}

TEST_F(TraySocket, ShowTrayMenuIsAnsweredByTheSignalAlone)
{
    Start();
    QSignalSpy menu(server.get(), &NotificationLocalSocketServer::DisplayTrayMenu);
    Click("report=x\n");
    EXPECT_EQ(Exchange({"ShowTrayMenu"}), Replies{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.count() == 1; }, 2000));
    // Unknown words, other letter case and a line end get nothing; the text still waits.
    EXPECT_EQ(Exchange({"clickedmessage"}), Replies{});
    EXPECT_EQ(Exchange({"ClickedMessage\n"}), Replies{});
    EXPECT_EQ(Exchange({"Quit"}), Replies{});
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{"report=x\n"});
}

TEST_F(TraySocket, HandlesEveryRequestOfOneConnection)
{
    Start();
    QSignalSpy menu(server.get(), &NotificationLocalSocketServer::DisplayTrayMenu);
    Click("report=y\n");
    EXPECT_EQ(Exchange({"ShowTrayMenu", "ClickedMessage"}), Replies{"report=y\n"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.count() == 1; }, 2000));
    EXPECT_EQ(Exchange({"ShowTrayMenu", "ShowTrayMenu"}), Replies{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.count() == 3; }, 2000));
}

TEST_F(TraySocket, ASilentClientIsDroppedAfterTheReadTimeOut)
{
    Start();
    VELTRA::Socket silent;
    ASSERT_EQ(silent.Connect(home.home("/.veltra/vlclientuisock")), 0);
    Click("report=z\n");
    // The silent client holds the server at most the read time-out (2 s here).
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{"report=z\n"});
}

TEST_F(TraySocket, MakesItsFolderPrivateAndReplacesAStaleSocket)
{
    std::filesystem::create_directories(home.home("/.veltra"));
    std::filesystem::permissions(home.home("/.veltra"), std::filesystem::perms::all);
    {
        VELTRA::ServerSocket earlier; // a socket file left by an earlier run
        ASSERT_EQ(earlier.Bind(home.home("/.veltra/vlclientuisock"), true), 0);
        earlier.Close();
    }
    Start();
    EXPECT_EQ(Mode(home.home("/.veltra")), 0700u);
    EXPECT_EQ(Mode(home.home("/.veltra/vlclientuisock")), 0600u);
    EXPECT_EQ(Exchange({"ClickedMessage"}), Replies{});
}

TEST_F(TraySocket, LeavesAFileThatIsNoSocketAlone)
{
    home.root.writeFile("/home/user/.veltra/vlclientuisock", "someone's data");
    NotificationLocalSocketServer refused(nullptr);
    EXPECT_FALSE(refused.StartSocketServer());
    EXPECT_EQ(home.root.readFile("/home/user/.veltra/vlclientuisock"), "someone's data");
}

TEST_F(TraySocket, CreatesAMissingFolder)
{
    ASSERT_FALSE(std::filesystem::exists(home.home("/.veltra")));
    Start();
    EXPECT_EQ(Mode(home.home("/.veltra")), 0700u);
}

TEST_F(TraySocket, RefusesAFolderThatIsNoFolder)
{
    home.root.writeFile("/home/user/.veltra", "a file");
    NotificationLocalSocketServer refused(nullptr);
    EXPECT_FALSE(refused.StartSocketServer());
}

} // namespace
