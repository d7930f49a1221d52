#include "vlavclientdtest/DaemonTestSupport.h"

#include "vlavclientintf/SocketPaths.h"
#include "vlsocket/Socket.h"

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace DaemonTest {

namespace {
// How long the daemon may take to come up or to exit.
constexpr auto StartDeadline = std::chrono::seconds(20);
constexpr auto PollStep = std::chrono::milliseconds(10);

// A raw connection (async-signal-safe calls only, so a forked child may use it).
int ConnectRaw(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

void WriteLoggingConfig(const VeltraTesting::TempRoot& root)
{
    root.writeFile("/etc/veltra/avclient.properties",
                   "logging.loggers.root.channel = file\n"
                   "logging.loggers.root.level = information\n"
                   "logging.channels.file.class = FileChannel\n"
                   "logging.channels.file.path = " +
                       root(LogFile) + "\n");
}

Daemon::Daemon(const VeltraTesting::TempRoot& root) : m_root(root) {}

Daemon::~Daemon()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string Daemon::SocketPath() const { return m_root("/var/run/veltra/avclient"); }

namespace {
pid_t Spawn(const std::string& rootPath, uid_t uid)
{
    const std::string binary = VLAVCLIENTD_BINARY;
    const std::string rootVar = "VELTRA_ROOT=" + rootPath;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VELTRA_ROOT=", 12) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(rootVar.c_str()));
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        ::execve(binary.c_str(), argv, env.data());
        ::_exit(127);
    }
    return pid;
}
} // namespace

int Daemon::RunToEnd(uid_t uid)
{
    const pid_t pid = Spawn(m_root.path(), uid);
    if (pid < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + StartDeadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(PollStep);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Daemon::Start()
{
    ::unlink(SocketPath().c_str());
    return StartServing(SocketPath());
}

bool Daemon::StartServing(const std::string& socketPath)
{
    m_pid = Spawn(m_root.path(), 0);
    if (m_pid < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + StartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        // A connection that carries no request is closed by the daemon without harm.
        const int fd = ConnectRaw(socketPath);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(PollStep);
    }
    return false;
}

int Daemon::Terminate()
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const pid_t pid = m_pid;
    m_pid = -1;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::optional<std::string> Request(const std::string& socketPath, const std::string& request)
{
    VELTRA::Socket socket;
    if (socket.Connect(socketPath) != 0)
        return std::nullopt;
    socket.SetTimeouts(Poco::Timespan(20, 0));
    if (socket.Send(request) < 1)
        return std::nullopt;
    std::string reply;
    if (socket.Read(reply) < 1)
        return std::nullopt;
    return reply;
}

int RequestAsUser(const std::string& socketPath, const std::string& request, uid_t uid)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ConnectRaw(socketPath);
        if (fd < 0)
            ::_exit(2);
        const uint32_t length = htonl(static_cast<uint32_t>(request.size()));
        if (::write(fd, &length, 4) != 4 ||
            ::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            ::_exit(2);
        char header[4];
        const ssize_t got = ::recv(fd, header, 4, MSG_WAITALL);
        ::_exit(got == 4 ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string MaskStamps(const std::string& text, long long from, long long to)
{
    static const std::regex stamp("\"MAPSETTINGSUPDATETIMESTAMP\":\"([0-9]+)\"");
    std::string result;
    auto begin = std::sregex_iterator(text.begin(), text.end(), stamp);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const long long value = std::stoll((*it)[1]);
        if (value < from || value > to)
            return "bad stamp";
        result += text.substr(last, it->position() - last) + "\"MAPSETTINGSUPDATETIMESTAMP\":\"S\"";
        last = it->position() + it->length();
    }
    return result + text.substr(last);
}

} // namespace DaemonTest
