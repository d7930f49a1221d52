#pragma once
// What the page tests that run a page as a user other than root share: the case's part
// run as the user (this test program again, in a process of the user's own), waits on a
// monotonic clock, the message boxes a page shows read and closed, and scan jobs of the
// user's own at the real client daemon.
#include "qtcommon/JobSettingParser.h"
#include "vlavclientdtest/DaemonTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace VlavclientQtTest {

constexpr uid_t Nobody = 65534;

// Polls `condition` until it holds or `deadlineMs` (on a monotonic clock) pass.
inline bool Eventually(const std::function<bool()>& condition, int deadlineMs = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Why the root's part of a case does not run in this process (empty when it does): the
// process runs the user's part (`userVariable` is set), or it is not root's.
inline std::string RootsPartSkipped(const char* userVariable)
{
    if (!qEnvironmentVariableIsEmpty(userVariable))
        return "the user's part runs alone";
    if (::geteuid() != 0)
        return "needs root to run the daemon and to act as another user";
    return {};
}

// Makes the folders `dirs` below `root` (made where missing) readable and passable for
// every user, as an installation leaves them.
inline void OpenToUsers(const VeltraTesting::TempRoot& root, std::initializer_list<const char*> dirs)
{
    for (const char* dir : dirs) {
        std::filesystem::create_directories(root(dir));
        ::chmod(root(dir).c_str(), 0755);
    }
}

struct UserRun {
    int exitCode = -1; // -1: it did not end in time
    std::string output;
    bool passed() const { return exitCode == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos; }
};

// Runs the one case `filter` of this program as `uid` (and the group of the same number,
// without supplementary groups), with `variables` added to the environment and "HOME" a
// folder that does not exist, and waits for its end.
inline UserRun RunAsUser(uid_t uid, const QString& filter, const std::map<QString, QString>& variables,
                         int deadlineMs = 120000)
{
    QProcess user;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    environment.insert("HOME", "/nonexistent");
    user.setProcessEnvironment(environment);
    user.setProcessChannelMode(QProcess::MergedChannels);
    user.start("/usr/bin/setpriv", {"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid),
                                    "--clear-groups", QCoreApplication::applicationFilePath(),
                                    "--gtest_filter=" + filter});
    UserRun run;
    if (user.waitForFinished(deadlineMs))
        run.exitCode = user.exitCode();
    run.output = QString::fromLocal8Bit(user.readAll()).toStdString();
    return run;
}

// While it lives, reads every message box that shows ("<object name>: <text>") and
// closes it.
class MessageCloser {
public:
    MessageCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages << box->objectName() + ": " + box->text();
                box->accept();
            }
        });
        m_timer.start(10);
    }

    QStringList messages;

private:
    QTimer m_timer;
};

// Hands `count` scan jobs of `uid` that never come due while a test runs ("later-<n>") to
// the daemon, as that user, and waits until the daemon lists that many jobs; false when it
// does not.
inline bool AddLaterScanJobs(const DaemonTest::Daemon& daemon, uid_t uid, int count)
{
    for (int i = 0; i < count; ++i) {
        auto job = JobSettingParser::CreateJob();
        job->setString("JobID", "later-" + std::to_string(i));
        job->setEnum("JobType", 2);
        job->setEnum("IntervalMode", 9);
        job->setString("Periodic", "2099-01-01T00:00:00");
        if (DaemonTest::RequestAsUser(daemon.SocketPath(), "JOBTASK\n" + job->toString(), uid) != 0)
            return false;
    }
    return Eventually([&] {
        const std::string answer = DaemonTest::Request(daemon.SocketPath(), "GETTASK\n").value_or("");
        return std::count(answer.begin(), answer.end(), JobSettingParser::EntrySeparator) == count;
    });
}

} // namespace VlavclientQtTest
