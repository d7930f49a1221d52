// The real vlavclientd and peers other than the scan server that hang: a client of the
// command socket that takes its reply slowly, a few kilobytes at a time, as a GUI that
// hangs now and then would (here an ordinary user, uid 65534, on purpose), whose reply's
// sends make progress, so that no send time-out ends them; and an on-access daemon that
// took the connection and reads nothing more (stopped with SIGSTOP, say) while the client
// daemon sends it a long exclusion list; and the hardware-information script a user's
// SYSTEMINFO runs, hanging (on a mount in his home folder, say). SIGTERM ends the daemon
// within seconds.
#include "DaemonWithScanServer.h"

#include "testing/UserProcess.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Words;

// Asks for `request` and reads the reply `chunk` bytes every `pause`; calls `ready` once
// the first bytes have come. 0 when the reply ended (whole or cut off by the daemon).
int ReadSlowly(const std::string& socketPath, const std::string& request, std::size_t chunk,
               std::chrono::milliseconds pause, const std::function<void()>& ready)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // A small receive buffer: the daemon's reply waits in its own sends.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return 2;
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(request.size()));
    const std::string message = std::string(reinterpret_cast<const char*>(&length), sizeof length) + request;
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
        return 3;
    std::string buffer(chunk, '\0');
    bool first = true;
    // Bounded: the reply ends well before this, or the daemon ends it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < until) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            ::close(fd);
            return 0;
        }
        if (first)
            ready();
        first = false;
        std::this_thread::sleep_for(pause);
    }
    ::close(fd);
    return 4;
}

class HungPeers : public DaemonWithScanServer {
protected:
    // SIGTERM: the daemon's exit status, or nothing when it still ran 10 s later (it is then
    // let go on until it ends). The time it took is shown.
    std::optional<int> Stop(const char* while_)
    {
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<int> status = daemon.TerminateWithin(std::chrono::seconds(10));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        if (!status)
            daemon.TerminateWithin(std::chrono::seconds(120));
        else
            std::cout << "stop with " << while_ << " took " << took.count() << " ms" << std::endl;
        return status;
    }
};

TEST_F(HungPeers, SigtermEndsTheDaemonWhileAUserTakesAReplySlowly)
{
    // The user's jobs make the job list a few megabytes long: folders of most of the size
    // a job may have (paths of 2000 bytes), never due.
    constexpr int Jobs = 3;
    for (int i = 0; i < Jobs; ++i) {
        std::string folders;
        for (int n = 0; n < 450; ++n)
            folders += (n ? "|" : "") + data + "/" + std::to_string(n) + std::string(2000, static_cast<char>('a' + i));
        ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(),
                                           "JOBTASK\n" + Job({{"JobID", "big-" + std::to_string(i)},
                                                              {"JobType", "2"},
                                                              {"IntervalMode", "9"},
                                                              {"Periodic", "2099-01-01T00:00:00"},
                                                              {"JobFolders", folders}}),
                                           Nobody));
    }
    const auto listed = DaemonTest::Request(daemon.SocketPath(), "GETTASK\n");
    ASSERT_TRUE(listed);
    ASSERT_GT(listed->size(), 3u << 20) << "the jobs were not all taken";

    // About 80 KB a second: the whole list would take some forty seconds.
    VeltraTesting::UserProcess reader(Nobody, [&](const std::function<void()>& ready) {
        return ReadSlowly(daemon.SocketPath(), "GETTASK\n", 4096, std::chrono::milliseconds(50), ready);
    });
    const std::optional<int> status = Stop("a slow reader");
    EXPECT_EQ(reader.wait(), 0);
    ASSERT_TRUE(status) << "vlavclientd still ran 10 s after SIGTERM while a client took its reply slowly";
    EXPECT_EQ(*status, 0);
}

TEST_F(HungPeers, SigtermEndsTheDaemonWhileItsSendWaitsForAHungOnAccessDaemon)
{
    // An exclusion list of about a megabyte, far more than a socket's buffers take.
    std::string excluded;
    for (int n = 0; n < 2000; ++n)
        excluded += (n ? "|" : "") + data + "/" + std::to_string(n) + std::string(500, 'x');
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(), "SOACONFIG\n" + VELTRA::FastBase64::Encode(
                                                                             R"({"ProfileID":"SOA","ExcludePaths":")" +
                                                                             excluded + R"("})")));
    ASSERT_EQ(daemon.Terminate(), 0);

    // The on-access daemon: takes the connection, then reads nothing.
    const std::string path = root("/var/run/veltra/vlesclientsock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_TRUE(daemon.Start());
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 30000), 1) << "the daemon never connected";
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    // The list fills the connection's buffers: the daemon's send waits for the reader.
    int queued = 0;
    const bool full = Eventually([&] { return ::ioctl(connection, FIONREAD, &queued) == 0 && queued >= 64 * 1024; },
                                 std::chrono::seconds(30));
    const std::optional<int> status =
        full ? Stop("the on-access daemon hung") : daemon.TerminateWithin(std::chrono::seconds(60));
    ::close(connection);
    ::close(listener);
    ASSERT_TRUE(full) << "the daemon sent " << queued << " bytes";
    ASSERT_TRUE(status) << "vlavclientd still ran 10 s after SIGTERM while its send waited for the on-access daemon";
    EXPECT_EQ(*status, 0);
}

TEST_F(HungPeers, SigtermEndsTheDaemonAndTheHardwareInformationScriptThatHangs)
{
    namespace fs = std::filesystem;
    // The script starts what hangs and waits for it, as a command in it would.
    const std::string started = root("/hwinfo-started");
    const std::string script = root("/usr/sbin/veltra-hwinfo.sh");
    fs::create_directories(root("/usr/sbin"));
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << started << "'\nsleep 600\n";
    fs::permissions(script, fs::perms(0755));
    const passwd* entry = ::getpwuid(Nobody);
    ASSERT_NE(entry, nullptr);
    const std::string home = root(entry->pw_dir);
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), Nobody, Nobody), 0);

    std::thread asking([&] { DaemonTest::RequestAs(daemon.SocketPath(), "SYSTEMINFO\n", Nobody); });
    pid_t scriptPid = 0;
    const bool running = Eventually([&] {
        std::ifstream in(started);
        return static_cast<bool>(in >> scriptPid) && scriptPid > 0;
    }, std::chrono::seconds(30));
    const std::optional<int> status = running ? Stop("the hardware information script hung")
                                              : daemon.TerminateWithin(std::chrono::seconds(60));
    asking.join();
    ASSERT_TRUE(running) << "the script never ran";
    ASSERT_TRUE(status) << "vlavclientd still ran 10 s after SIGTERM while the script hung";
    EXPECT_EQ(*status, 0);
    // The script and what it started are gone.
    EXPECT_TRUE(Eventually([&] { return DaemonTest::ProcessGroupGone(scriptPid); }, std::chrono::seconds(10)));
}

// The processes of `parent` runs as `uid`.
std::vector<pid_t> ChildrenAs(pid_t parent, uid_t uid)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            struct stat status {};
            if (::stat(("/proc/" + std::to_string(child)).c_str(), &status) == 0 && status.st_uid == uid)
                found.push_back(child);
        }
    }
    return found;
}

// A user who keeps his own scan process stopped (SIGSTOP again and again, whatever the
// daemon sends it): the daemon's stop kills it after the stop's grace.
TEST_F(HungPeers, SigtermEndsTheDaemonWhileAUserKeepsHisScanProcessStopped)
{
    for (int i = 0; i < 500; ++i)
        write("job/file" + std::to_string(i) + ".txt", "some text to scan");
    ASSERT_FALSE(DaemonTest::RequestAs(
        daemon.SocketPath(), "JOBTASK\n" + Job({{"JobID", "held"}, {"JobType", "1"}, {"JobFolders", data + "/job"}}),
        Nobody));
    std::vector<pid_t> scans;
    ASSERT_TRUE(
        Eventually([&] { return !(scans = ChildrenAs(daemon.Pid(), Nobody)).empty(); }, std::chrono::seconds(30)));
    const pid_t scan = scans.front();
    VeltraTesting::UserProcess stopper(Nobody, [&](const std::function<void()>& ready) {
        bool told = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < until) {
            if (::kill(scan, SIGSTOP) != 0)
                return 0;
            if (!told)
                ready();
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 1;
    });
    const std::optional<int> status = Stop("the user's scan process kept stopped");
    EXPECT_EQ(stopper.wait(), 0);
    ASSERT_TRUE(status) << "vlavclientd still ran 10 s after SIGTERM while a user kept his scan process stopped";
    EXPECT_EQ(*status, 0);
}

} // namespace
