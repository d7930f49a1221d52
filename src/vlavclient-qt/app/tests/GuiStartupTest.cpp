// The start-up pieces that need no window: which arguments end the program at once, the
// per-user paths, the library folder, the banner, the signal bridge and the diagnostic
// mask report.
#include "vlavclientqt/GuiStartup.h"
#include "vlavclientqt/QtResources.h"
#include "vlavclientqt/SignalBridge.h"

#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(GuiStartup, OnlyAFirstArgumentWithSessionEndsTheProgram)
{
    // The empty list covers a start without arguments. "xsessionid=4" shows that the word may
    // stand anywhere in the first argument, and the "--ScanPage" case that a later argument does
    // not count.
    const std::pair<QStringList, bool> cases[] = {
        {{}, false},
        {{"-session"}, true},
        {{"xsessionid=4"}, true},
        {{"Session"}, false}, // case-sensitive
        {{"--ScanPage", "session"}, false},
        {{"report=session"}, true},
    };
    for (const auto& [arguments, ends] : cases)
        EXPECT_EQ(GuiStartup::EndsAtOnce(arguments), ends) << arguments.join(' ').toStdString();
}

// Every dialog carries the product logo, also a message box made without a parent or a
// title; the application keeps its name, and no display name renames the windows' titles.
TEST(GuiStartup, TheApplicationCarriesTheProductLogoAndKeepsItsName)
{
    InitVlavclientQtResources();
    GuiStartup::NameApplication();
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "AVClient GUI QT Version");
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Veltra");
    // Qt returns the application name as display name when none was set, so the two are equal
    // here.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    const QImage logo = QIcon(QString::fromLatin1(GuiStartup::LogoResource)).pixmap(32, 32).toImage();
    // Must hold before the comparisons below: two null images are equal, so a logo that failed to
    // load would let them pass.
    ASSERT_FALSE(logo.isNull());
    QMessageBox box;
    box.setText(QStringLiteral("Both passwords must be the same!."));
    EXPECT_TRUE(box.windowTitle().isEmpty());
    EXPECT_EQ(box.windowIcon().pixmap(32, 32).toImage(), logo);
    // Neither dialog sets an icon of its own, so windowIcon falls back to the application's.
    QDialog dialog;
    EXPECT_EQ(dialog.windowIcon().pixmap(32, 32).toImage(), logo);
}

TEST(GuiStartup, PathsFollowTheHomeAndTheProgramFolder)
{
    VeltraTesting::TempDir home;
    // QDir::homePath reads HOME, so the pid file path moves into the temporary folder.
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
    EXPECT_EQ(GuiStartup::PidFilePath().toStdString(), home.path() + "/.veltra/Veltra Zizadedud.pid");
    EXPECT_EQ(GuiStartup::LoggingConfigPath("/opt/x/bin"), "/opt/x/bin/../Config/vlavclient-qt.ini");

    const QString bin = QString::fromStdString(home / "app/bin");
    std::filesystem::create_directories(home / "app/bin");
    // The folders appear in reverse order of preference: with neither the result is empty, with
    // lib alone it is lib, and with both lib64 has to win.
    EXPECT_EQ(GuiStartup::LibraryFolder(bin), QString());
    std::filesystem::create_directories(home / "app/lib");
    EXPECT_EQ(GuiStartup::LibraryFolder(bin).toStdString(), home / "app/lib");
    std::filesystem::create_directories(home / "app/lib64");
    EXPECT_EQ(GuiStartup::LibraryFolder(bin).toStdString(), home / "app/lib64");
}

TEST(GuiStartup, BannerNamesProgramVersionBuildAndQt)
{
    EXPECT_EQ(GuiStartup::Banner("AVClient GUI QT Version", "15.5.0.1553", "Dec 16 2026", "11:00:00", "6.2.4"),
              "Running: AVClient GUI QT Version (v15.5.0.1553) - Build date: [Dec 16 2026 / 11:00:00] - Qt "
              "version: [6.2.4]");
}

// Runs `body` with standard output going into a pipe; what it wrote.
std::string StandardOutputOf(const std::function<void()>& body)
{
    // The pipe is read only after body has returned, so the text must fit the pipe's buffer; a
    // longer one would block the write for good.
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    // Text still waiting in the stdio buffer would otherwise end up in the pipe if body caused a
    // flush.
    fflush(stdout);
    // Keeps the real standard output reachable, so that it can be put back after body.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    body();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fds[1]);
    // With standard output restored and fds[1] closed, this process holds no write end any more,
    // so read returns 0 after the last byte instead of waiting.
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return text;
}

TEST(GuiStartup, MaskReportTellsBlockedFromUnblocked)
{
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    // Blocks SIGUSR2 in this thread only, which is the one check_mask reports on; the previous
    // mask is put back before the comparison, so a failure there does not leave it changed.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &previous), 0);
    const std::string text = StandardOutputOf([] {
        GuiStartup::check_mask(SIGUSR1, "SIGUSR1");
        GuiStartup::check_mask(SIGUSR2, "SIGUSR2");
    });
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(text, "the SIGUSR1 signal is unblocked.\nthe SIGUSR2 signal is blocked.\n");
}

// One signal is caught before Listen and one is sent from another thread after it; both must
// arrive, in that order, in the thread that runs the event loop.
TEST(SignalBridge, SignalsReachTheGuiThreadAlsoWhenCaughtBeforeListening)
{
    SignalBridge bridge;
    ASSERT_TRUE(bridge.Install({SIGUSR1, SIGUSR2}));
    QSignalSpy received(&bridge, &SignalBridge::signal_received);
    QThread* seenIn = nullptr;
    // Connected without a context object, the lambda runs directly in the thread that emits, so
    // seenIn tells where readPipe ran.
    QObject::connect(&bridge, &SignalBridge::signal_received, [&](int) { seenIn = QThread::currentThread(); });
    // Caught before the notifier exists: it waits in the pipe.
    ::raise(SIGUSR2);
    // raise returns only after the handler has run, so the byte of SIGUSR2 is in the pipe before
    // SIGUSR1 is sent. That fixes the order checked below.
    bridge.Listen();
    // kill addresses the whole process, so the handler may run in either thread; the pipe brings
    // the number to the notifier's thread all the same.
    std::thread other([] { ::kill(::getpid(), SIGUSR1); });
    other.join();
    // qWaitFor processes events, without which the notifier would not fire. It gives up after ten
    // seconds, and the assertion then keeps the at() calls below from reading missing entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 10000));
    // The first index picks the emission, the second its argument, here the signal number.
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGUSR2);
    EXPECT_EQ(received.at(1).at(0).toInt(), SIGUSR1);
    EXPECT_EQ(seenIn, QThread::currentThread());

    // Afterwards the default handling is back.
    bridge.Uninstall();
    // A null new action makes sigaction only report the current one, so the check changes nothing.
    struct sigaction now {};
    ::sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace
