#pragma once
// What the tray's unit tests share: a temporary installation root with a home folder
// inside it (HOME points there while the fixture lives), a fake client daemon that
// answers one command word with scripted replies and records what it was sent, and
// reports in the daemon's form.
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"

#include <QProcess>
#include <QString>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TrayTest {

class HomeRoot {
public:
    HomeRoot() : m_home({{"HOME", root("/home/user")}}) { std::filesystem::create_directories(root("/home/user")); }
    VeltraTesting::TempRoot root;
    std::string home(const std::string& relative) const { return root("/home/user") + relative; }

private:
    VeltraQtTesting::ScopedEnvironment m_home;
};

// A command socket that records every request and answers each with the next scripted
// reply (no reply once the script is used up, or for an empty entry).
class FakeDaemon {
public:
    explicit FakeDaemon(std::string path) : m_path(std::move(path))
    {
        m_server.Bind(m_path, true);
        m_server.Listen(16);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeDaemon()
    {
        m_stop = true;
        m_thread.join();
    }
    void Script(std::vector<std::string> replies)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.assign(replies.begin(), replies.end());
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    const std::string& Path() const { return m_path; }

private:
    void serve()
    {
        while (!m_stop) {
            if (!m_server.Select(20))
                continue;
            auto connection = m_server.Accept();
            if (!connection)
                continue;
            connection->SetTimeouts(Poco::Timespan(5, 0));
            std::string request;
            if (connection->Read(request) <= 0)
                continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            if (!reply.empty())
                connection->Send(reply);
            connection->Close();
        }
    }

    std::string m_path;
    VELTRA::ServerSocket m_server;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::deque<std::string> m_replies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// One connection to a tray socket as the GUI makes it: sends the requests, then reads
// every reply until the tray closes; {"(no connection)"} when it cannot connect.
inline std::vector<std::string> AskTraySocket(const std::string& path, const std::vector<std::string>& requests)
{
    VELTRA::Socket socket;
    socket.SetTimeouts(Poco::Timespan(5, 0));
    if (socket.Connect(path) != 0)
        return {"(no connection)"};
    for (const std::string& request : requests)
        socket.Send(request);
    std::vector<std::string> replies;
    std::string reply;
    while (socket.Read(reply) > 0)
        replies.push_back(reply);
    return replies;
}

// A report's settings text with the given members (JSON, all values strings).
inline std::string Report(const std::string& members) { return "{" + members + "}"; }

} // namespace TrayTest

namespace TrayTest {

// A stand-in program at `path` below the root that records its arguments (each ended by
// a NUL byte) in `path` + ".args" and ends.
inline void RecordingProgram(const VeltraTesting::TempRoot& root, const std::string& path)
{
    root.writeFile(path, "#!/bin/sh\n: > \"$0.args.tmp\"\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$0.args.tmp\"; done\n"
                             "mv \"$0.args.tmp\" \"$0.args\"\n");
    std::filesystem::permissions(root(path), std::filesystem::perms::owner_all);
}

// The arguments the recording program at `path` was started with; empty until it ran.
inline std::optional<std::vector<std::string>> RecordedArguments(const VeltraTesting::TempRoot& root,
                                                                  const std::string& path)
{
    if (!std::filesystem::exists(root(path + ".args")))
        return std::nullopt;
    const std::string text = root.readFile(path + ".args");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(text.substr(start, end - start));
    return arguments;
}

} // namespace TrayTest

namespace TrayTest {

// A session bus of the test's own (a dbus-daemon with a minimal configuration: no
// service of the machine is ever activated on it), stopped with the object.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        std::ofstream(m_config / "session.conf") <<
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        m_bus.start("dbus-daemon", {"--nofork", "--print-address=1",
                                    QString::fromStdString("--config-file=" + (m_config / "session.conf"))});
        if (!m_bus.waitForStarted(5000))
            return;
        while (m_bus.state() == QProcess::Running && !m_bus.canReadLine())
            m_bus.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(5000);
        }
    }
    // Empty when the bus did not start.
    const QString& Address() const { return m_address; }

private:
    VeltraTesting::TempDir m_config;
    QProcess m_bus;
    QString m_address;
};

} // namespace TrayTest
