// onaccess_bare <folder> [<scan socket>]
//
// The least an on-access scanner on fanotify can do: marks the mount holding <folder>
// for open permission events and allows every one at once, without looking at the file.
//
// With a scan socket (vlavserver_bare's), the least on-access path that scans: every
// first open of a file that holds something is sent to that server as one request of the
// scan-server protocol ("SOA#scan:<path>") and answered with its reply (denied only for
// "INFECTED"); a file answered clean is then left to the kernel until it is written (an
// ignore mark), so only first opens are asked. Empty files and other than regular ones
// are allowed at once, and so are the server's own opens. Threads read one event each,
// more of them than openers can hold, so that the server's opens always find one free.
//
// Prints "ready" once the mark is in place; ends on SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/fanotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t stopping = 0;

void Stop(int)
{
    stopping = 1;
}

constexpr int ScanThreads = 32;

void Answer(int group, int fd, bool allow)
{
    struct fanotify_response response {};
    response.fd = fd;
    response.response = allow ? FAN_ALLOW : FAN_DENY;
    if (::write(group, &response, sizeof response) != sizeof response)
        std::fprintf(stderr, "answer: %s\n", std::strerror(errno));
    ::close(fd);
}

// A connection to the scan socket; -1 when there is none.
int Connect(const char* path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool ReadAll(int fd, void* data, std::size_t length)
{
    auto* at = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = ::recv(fd, at, length, 0);
        if (n <= 0)
            return false;
        at += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// One request of the protocol: the reply, empty when none came.
std::string Scan(const char* socketPath, const std::string& path)
{
    const int fd = Connect(socketPath);
    if (fd < 0)
        return {};
    const std::string line = "SOA#scan:" + path;
    const std::uint32_t header = htonl(static_cast<std::uint32_t>(line.size()));
    std::string request(reinterpret_cast<const char*>(&header), sizeof header);
    request += line;
    std::string reply;
    std::uint32_t length = 0;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
        ReadAll(fd, &length, sizeof length)) {
        reply.resize(ntohl(length) < 65536 ? ntohl(length) : 0);
        if (!ReadAll(fd, reply.data(), reply.size()))
            reply.clear();
    }
    ::close(fd);
    return reply;
}

void ServeScans(int group, const char* socketPath, pid_t server)
{
    const pid_t self = ::getpid();
    // Each event wakes one thread, not all of them.
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event watch {};
    watch.events = EPOLLIN | EPOLLEXCLUSIVE;
    watch.data.fd = group;
    if (epoll < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, group, &watch) != 0) {
        std::fprintf(stderr, "epoll: %s\n", std::strerror(errno));
        return;
    }
    struct fanotify_event_metadata event {};
    while (!stopping) {
        struct epoll_event ready {};
        if (::epoll_wait(epoll, &ready, 1, 200) <= 0)
            continue;
        // One event a read: a thread never holds an event another one could answer.
        const ssize_t got = ::read(group, &event, sizeof event);
        if (got != sizeof event || event.fd < 0)
            continue;
        struct stat state {};
        if (event.pid == server || event.pid == self || ::fstat(event.fd, &state) != 0 || !S_ISREG(state.st_mode) ||
            state.st_size == 0) {
            Answer(group, event.fd, true);
            continue;
        }
        char path[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(event.fd);
        const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
        if (length <= 0) {
            Answer(group, event.fd, true);
            continue;
        }
        const std::string reply = Scan(socketPath, std::string(path, static_cast<std::size_t>(length)));
        const bool clean = reply.rfind("OK", 0) == 0;
        if (clean)
            ::fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK, FAN_OPEN_PERM, event.fd, nullptr);
        Answer(group, event.fd, reply.rfind("INFECTED", 0) != 0);
    }
    ::close(epoll);
}

void AllowAll(int group)
{
    alignas(struct fanotify_event_metadata) char buffer[64 * 1024];
    while (!stopping) {
        struct pollfd poller = {group, POLLIN, 0};
        if (::poll(&poller, 1, 200) <= 0)
            continue;
        ssize_t got = ::read(group, buffer, sizeof(buffer));
        if (got <= 0)
            continue;
        for (auto* event = reinterpret_cast<struct fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, got);
             event = FAN_EVENT_NEXT(event, got)) {
            if (event->fd >= 0)
                Answer(group, event->fd, true);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> [<scan socket>]\n", argv[0]);
        return 64;
    }
    struct sigaction action {};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The server's process id, from its side of a connection: its opens are never held.
    pid_t server = -1;
    if (argc == 3) {
        const int probe = Connect(argv[2]);
        struct ucred peer {};
        socklen_t size = sizeof peer;
        if (probe < 0 || ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
            std::fprintf(stderr, "scan socket %s: %s\n", argv[2], std::strerror(errno));
            return 69;
        }
        server = peer.pid;
        ::close(probe);
    }
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | (argc == 3 ? FAN_NONBLOCK : 0),
                                   O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fd < 0 || ::fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM, AT_FDCWD, argv[1]) != 0) {
        std::fprintf(stderr, "fanotify: %s\n", std::strerror(errno));
        return 69;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (argc == 2) {
        AllowAll(fd);
        return 0;
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < ScanThreads; ++i)
        threads.emplace_back(ServeScans, fd, argv[2], server);
    for (auto& thread : threads)
        thread.join();
    return 0;
}
