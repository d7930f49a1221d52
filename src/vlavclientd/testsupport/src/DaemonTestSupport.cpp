/*
 * Launches the daemon binary with a changed environment, polls until it is up, and ends it by
 * signal, while m_pid records whether a child is still to be reaped. Requests go out either from
 * the test process through VELTRA::Socket or from a forked child that first takes on another user
 * id and then speaks the length-prefixed framing by hand. Such children allocate nothing after the
 * fork and report through exit codes and pipes. The remaining functions normalise configuration
 * text for comparison and look up processes through /proc and signal 0.
 */
#include "vlavclientdtest/DaemonTestSupport.h"

#include "vlavclientintf/SocketPaths.h"
#include "vlsocket/Socket.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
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

// The host logs this once every module is initialised and it starts; the command socket
// opens earlier, while the modules are still being initialised.
const std::string StartedMarker = "poco default thread Pool size";

// How often `marker` occurs in the file; 0 when there is no file.
std::size_t Occurrences(const std::string& path, const std::string& marker)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    // The search resumes behind each match, so a 29-character marker found at 100 is next looked
    // for from 129.
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size()))
        ++count;
    return count;
}

// Gives an empty string when the file cannot be opened, so an unreadable /proc entry leaves a gap
// in the report instead of ending it.
std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// What a daemon that did not come up in time was doing: whether it listened, how far its
// log got, and where each of its threads waits (state, kernel wait channel and stack).
std::string StartStory(pid_t pid, bool listening, const std::string& log, std::size_t startsBefore)
{
    std::ostringstream story;
    story << "vlavclientd (pid " << pid << ") did not come up within "
          << std::chrono::duration_cast<std::chrono::milliseconds>(StartDeadline).count()
          << " ms: command socket " << (listening ? "listening" : "not listening") << ", start lines "
          << Occurrences(log, StartedMarker) << " (before the start " << startsBefore << ")\n";
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    // With the error_code overload, a process whose task folder is already gone gives an empty
    // loop rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(task, error)) {
        const std::string dir = entry.path().string();
        std::string stat = FirstLine(dir + "/stat");
        // "tid (name) state ...": name and state are what tell the threads apart.
        const auto close = stat.rfind(')');
        // A thread name may itself contain ')', hence the search from the right. For "12 (poco) S
        // 1" the bracket is at 8, and the first 11 characters, "12 (poco) S", are kept.
        story << "  thread " << entry.path().filename().string() << " "
              << stat.substr(0, close == std::string::npos ? stat.size() : std::min(stat.size(), close + 3))
              << " waits in " << FirstLine(dir + "/wchan") << "\n";
        std::ifstream stack(dir + "/stack");
        for (std::string line; std::getline(stack, line);)
            story << "    " << line << "\n";
    }
    // Where in the program each thread is, when a debugger is at hand.
    if (std::system("command -v gdb >/dev/null 2>&1") == 0) {
        // The time limit keeps a stuck debugger from holding up the failing test for much more
        // than a minute.
        const std::string command = "timeout 60 gdb -p " + std::to_string(pid) +
                                    " -batch -ex 'thread apply all bt 15' 2>/dev/null | grep -E '^(Thread|#)'";
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof(line), out))
                story << "    " << line;
            ::pclose(out);
        }
    }
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t Tail = 4000;
    // Only the end of a long log is shown: of 10000 bytes, those from 6000 on.
    story << "log tail:\n" << (text.size() > Tail ? text.substr(text.size() - Tail) : text) << "\n";
    return story.str();
}

// A raw connection (async-signal-safe calls only, so a forked child may use it).
int ConnectRaw(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field is copied into the zeroed structure, so the path stays
    // null-terminated.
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

std::string ReadLog(const VeltraTesting::TempRoot& root)
{
    std::ifstream in(root(LogFile));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Daemon::Daemon(const VeltraTesting::TempRoot& root) : m_root(root) {}

Daemon::~Daemon()
{
    // The check matters beyond skipping work: kill with -1 would signal every process the test may
    // signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string Daemon::SocketPath() const { return m_root("/var/run/veltra/avclient"); }

namespace {
// Returns the child's process id, or -1 when the fork failed. The child exits with 126 when it
// cannot take on the user id and with 127 when the program cannot be executed, so both reach the
// caller as ordinary exit codes.
pid_t Spawn(const std::string& rootPath, uid_t uid, const std::map<std::string, std::string>& extra = {})
{
    const std::string binary = VLAVCLIENTD_BINARY;
    std::map<std::string, std::string> own = extra;
    // Set after the copy, so an entry of the same name in `extra` cannot lead the daemon away from
    // the temporary root.
    own["VELTRA_ROOT"] = rootPath;
    std::vector<std::string> ownEntries;
    for (const auto& [name, value] : own)
        ownEntries.push_back(name + "=" + value);
    // Made before the fork: the child of a threaded process allocates nothing.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        // Inherited variables that are set anew are left out, as a name listed twice would leave
        // it open which value the program sees.
        if (!equals || own.count(std::string(*e, static_cast<std::size_t>(equals - *e))) == 0)
            env.push_back(*e);
    }
    // The pointers refer into the strings of ownEntries, which must not grow or change from here
    // until the exec.
    for (auto& entry : ownEntries)
        env.push_back(entry.data());
    env.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        ::execve(binary.c_str(), argv, env.data());
        ::_exit(127);
    }
    return pid;
}
} // namespace

int Daemon::RunToEnd(uid_t uid)
{
    // The process id stays local and m_environment is not passed on, so this run neither disturbs
    // a daemon held in m_pid nor sees variables from SetEnvironment.
    const pid_t pid = Spawn(m_root.path(), uid);
    if (pid < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + StartDeadline;
    int status = 0;
    // With WNOHANG, 0 means the child still runs; any other result ends the loop.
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

// Removing the socket file of an earlier, killed daemon first means that a successful connection
// comes from a newly created socket. StartServing leaves the given path alone.
bool Daemon::Start()
{
    ::unlink(SocketPath().c_str());
    return StartServing(SocketPath());
}

bool Daemon::StartServing(const std::string& socketPath) { return Launch(socketPath, true); }

bool Daemon::StartAccepting()
{
    ::unlink(SocketPath().c_str());
    return Launch(SocketPath(), false);
}

// Each round checks for an early exit, then for the socket, then for the start line if that is
// wanted. A log file that cannot be opened is not waited for.
bool Daemon::Launch(const std::string& socketPath, bool waitForStartLine)
{
    const std::string log = m_root(LogFile);
    // Counted before the launch because the log outlives a restart under the same root: on a
    // second start the count is already 1, and only 2 shows that the new daemon is ready.
    const std::size_t startsBefore = Occurrences(log, StartedMarker);
    m_pid = Spawn(m_root.path(), 0, m_environment);
    if (m_pid < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + StartDeadline;
    bool listening = false;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // This call has also reaped the child, so the id is forgotten; otherwise the destructor
        // could signal an unrelated process that got the same number.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (!listening) {
            // A connection that carries no request is closed by the daemon without harm.
            const int fd = ConnectRaw(socketPath);
            if (fd >= 0) {
                ::close(fd);
                // Remembered, so that no further probe connections are made while the start line
                // is awaited.
                listening = true;
            }
        }
        // With the test's logging the daemon also tells when its modules are ready, so
        // that no settings notice reaches a module before it was initialised.
        if (listening &&
            (!waitForStartLine || !std::ifstream(log) || Occurrences(log, StartedMarker) > startsBefore))
            return true;
        std::this_thread::sleep_for(PollStep);
    }
    // The process is still running here and m_pid keeps its id, so Kill or the destructor can end
    // it.
    std::cerr << StartStory(m_pid, listening, log, startsBefore);
    return false;
}

int Daemon::Terminate()
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const pid_t pid = m_pid;
    // Cleared before the wait, which has no time limit, so no later call uses an id that has been
    // reaped.
    m_pid = -1;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::optional<int> Daemon::TerminateWithin(std::chrono::milliseconds limit)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // Asked before the limit is compared, so a daemon that has already ended is noticed even
        // with a limit of zero.
        const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid)
            break;
        // The child can no longer be waited for, so its exit code is unknown.
        if (ended < 0) {
            m_pid = -1;
            return -1;
        }
        // m_pid is kept on this path alone, which lets the caller signal or wait for the daemon
        // again.
        if (std::chrono::steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(PollStep);
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Daemon::Kill()
{
    if (m_pid <= 0)
        return false;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    const pid_t pid = m_pid;
    m_pid = -1;
    // Checking the signal tells a daemon that died of this kill from one that had already ended by
    // itself but was not yet reaped.
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::optional<std::string> Request(const std::string& socketPath, const std::string& request)
{
    VELTRA::Socket socket;
    if (socket.Connect(socketPath) != 0)
        return std::nullopt;
    // Bounds the exchange to 20 seconds per socket operation, so a silent daemon ends in an empty
    // result rather than a hanging test.
    socket.SetTimeouts(Poco::Timespan(20, 0));
    if (socket.Send(request) < 1)
        return std::nullopt;
    std::string reply;
    if (socket.Read(reply) < 1)
        return std::nullopt;
    return reply;
}

// Besides the results 0 to 2, the child gives 3 when it cannot take on the user id, and -1 stands
// for a failed fork or a child that did not exit normally.
int RequestAsUser(const std::string& socketPath, const std::string& request, uid_t uid)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ConnectRaw(socketPath);
        if (fd < 0)
            ::_exit(2);
        // The length travels in network byte order: a request of 5 bytes is preceded by 00 00 00
        // 05.
        const uint32_t length = htonl(static_cast<uint32_t>(request.size()));
        if (::write(fd, &length, 4) != 4 ||
            ::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            ::_exit(2);
        char header[4];
        // MSG_WAITALL collects all four header bytes, so a header arriving in pieces is not taken
        // for a missing reply.
        const ssize_t got = ::recv(fd, header, 4, MSG_WAITALL);
        ::_exit(got == 4 ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

namespace {
// Writes the whole buffer (async-signal-safe; no SIGPIPE when the peer is gone).
bool SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // A stream socket may accept only part of the data; the pointer and the remaining size
        // then move on by what was taken.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// False when the peer closes before `size` bytes have come; the buffer may then be partly filled.
bool ReadAll(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

// The child relays the reply through a pipe, led by an "R" once its header has arrived. "OK" comes
// through as "ROK" and a reply of length zero as "R", which keeps it distinct from no reply.
std::optional<std::string> RequestAs(const std::string& socketPath, const std::string& request, uid_t uid)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    std::vector<char> buffer(64 * 1024); // the child may not allocate
    const uint32_t length = htonl(static_cast<uint32_t>(request.size()));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ConnectRaw(socketPath);
        if (fd < 0)
            ::_exit(2);
        // A daemon that drops the request early makes these sends fail: then no reply.
        if (SendAll(fd, reinterpret_cast<const char*>(&length), 4))
            SendAll(fd, request.data(), request.size());
        uint32_t header = 0;
        if (!ReadAll(fd, reinterpret_cast<char*>(&header), 4))
            ::_exit(0);
        std::size_t left = ntohl(header);
        (void)!::write(channel[1], "R", 1);
        while (left > 0) {
            // A reply of 150000 bytes passes in chunks of 65536, 65536 and 18928, so its size is
            // not bound by the buffer made before the fork.
            const std::size_t chunk = left < buffer.size() ? left : buffer.size();
            if (!ReadAll(fd, buffer.data(), chunk))
                ::_exit(4);
            (void)!::write(channel[1], buffer.data(), chunk);
            left -= chunk;
        }
        ::_exit(1);
    }
    ::close(channel[1]);
    std::string output;
    // The pipe is drained before waitpid, because a child blocked on a full pipe would never exit.
    // The end of file arrives only because the parent closed its own write end above.
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    // Only exit code 1 means the whole reply was relayed; a reply cut off midway ends with 4, and
    // what came of it is discarded.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 1)
        return std::nullopt;
    if (output.empty() || output[0] != 'R')
        return std::nullopt;
    return output.substr(1);
}

// The child reports in a fixed order: "C" after its first byte is sent, then "H" or "D" for held
// or dropped. Without a pipe no child is started, and the members keep their initial values.
TricklingClient::TricklingClient(const std::string& socketPath, uid_t uid, std::chrono::milliseconds interval,
                                 std::uint32_t announced, int startGate)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const uint32_t length = htonl(announced);
    const long micros = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(interval).count());
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        char go = 0;
        // Each waiting child consumes one byte, so the test must write as many as there are
        // clients to release.
        if (startGate >= 0 && ::read(startGate, &go, 1) != 1)
            ::_exit(4);
        const int fd = ConnectRaw(socketPath);
        if (fd < 0 || !SendAll(fd, reinterpret_cast<const char*>(&length), 4))
            ::_exit(2);
        for (bool first = true;; first = false) {
            if (!SendAll(fd, "G", 1))
                ::_exit(0); // dropped by the daemon
            if (first) {
                (void)!::write(ready[1], "C", 1);
                // The kernel counts what the peer has not read yet: none once the daemon
                // has read the first bytes, or has dropped the connection (which it then
                // has closed already).
                int unread = 1;
                while (::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread > 0) {
                    struct timespec step = {0, 1000000};
                    ::nanosleep(&step, nullptr);
                }
                // A poll with no waiting time returns 0 while the connection is open; a hang-up or
                // error makes it nonzero and is reported as "D".
                pollfd closed{fd, POLLRDHUP, 0};
                (void)!::write(ready[1], ::poll(&closed, 1, 0) == 0 ? "H" : "D", 1);
            }
            // Splits the interval for timespec: 1500000 microseconds become 1 second and 500000000
            // nanoseconds.
            struct timespec pause = {micros / 1000000, (micros % 1000000) * 1000};
            // An interrupted sleep stores the time left in `pause`, so the repeat sleeps only the
            // remainder.
            while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
        }
    }
    ::close(ready[1]);
    m_ready = ready[0];
}

TricklingClient::~TricklingClient()
{
    // A child already reaped by Dropped is not signalled, since its id may belong to another
    // process by now.
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_ready >= 0)
        ::close(m_ready);
}

// Blocks until the child reports or ends. It consumes the "C", so it can succeed only once and has
// to come before HeldByDaemon, which reads from the same pipe.
bool TricklingClient::Connected()
{
    char c = 0;
    return m_ready >= 0 && ::read(m_ready, &c, 1) == 1 && c == 'C';
}

bool TricklingClient::HeldByDaemon(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (char c = 0; m_ready >= 0;) {
        // Rounded up, so that a remaining 0.4 ms becomes a wait of 1 ms and not an early timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{m_ready, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 || ::read(m_ready, &c, 1) != 1)
            return false;
        // A "C" that Connected has not taken is passed over, and the loop waits on for the
        // verdict.
        if (c == 'H' || c == 'D')
            return c == 'H';
    }
    return false;
}

bool TricklingClient::Dropped()
{
    if (m_pid <= 0)
        return false;
    if (!m_ended) {
        int status = 0;
        // A successful waitpid reaps the child, so the result is stored for later calls and for
        // the destructor.
        m_ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
    }
    return m_ended;
}

std::string MaskStamps(const std::string& text, long long from, long long to)
{
    static const std::regex stamp("\"MAPSETTINGSUPDATETIMESTAMP\":\"([0-9]+)\"");
    std::string result;
    auto begin = std::sregex_iterator(text.begin(), text.end(), stamp);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const long long value = std::stoll((*it)[1]);
        // Both bounds are inclusive: with 100 to 105, a stamp of 105 is masked and 99 fails the
        // whole text.
        if (value < from || value > to)
            return "bad stamp";
        result += text.substr(last, it->position() - last) + "\"MAPSETTINGSUPDATETIMESTAMP\":\"S\"";
        last = it->position() + it->length();
    }
    return result + text.substr(last);
}

std::string WithoutOnAccessStatus(const std::string& text)
{
    static const std::regex alone(R"(\{"MAPSETTINGSUPDATETIMESTAMP":"[^"]*","Status":"[0-9]+"\})");
    static const std::regex last(R"(,"Status":"[0-9]+"\})");
    // The order matters: {"MAPSETTINGSUPDATETIMESTAMP":"S","Status":"2"} must become {} first, as
    // the second pattern alone would leave the stamp behind. In {"A":"1","Status":"2"} only the
    // second applies and leaves {"A":"1"}.
    return std::regex_replace(std::regex_replace(text, alone, "{}"), last, "}");
}

pid_t RunningProgram(const std::string& pidFile, const std::string& program)
{
    std::ifstream in(pidFile);
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0)
        return 0;
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error)
        return 0;
    // The /proc link names the resolved file, so the expected path has its links resolved before
    // the two are compared.
    const std::filesystem::path expected = std::filesystem::canonical(program, error);
    return !error && running == expected ? pid : 0;
}

// Signal 0 only tests for existence. Just ESRCH counts as gone, since EPERM means that processes
// remain; a group of 0 would address the test's own group and is refused.
bool ProcessGroupGone(pid_t group) { return group > 0 && ::kill(-group, 0) != 0 && errno == ESRCH; }

} // namespace DaemonTest
