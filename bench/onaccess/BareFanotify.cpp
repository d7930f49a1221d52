// onaccess_bare <folder>
//
// The least an on-access scanner on fanotify can do: marks the mount holding <folder>
// for open permission events and allows every one at once, without looking at the file.
// Prints "ready" once the mark is in place; ends on SIGTERM or SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t stopping = 0;

void Stop(int)
{
    stopping = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 64;
    }
    struct sigaction action {};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fd < 0 || ::fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM, AT_FDCWD, argv[1]) != 0) {
        std::fprintf(stderr, "fanotify: %s\n", std::strerror(errno));
        return 69;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    alignas(struct fanotify_event_metadata) char buffer[64 * 1024];
    while (!stopping) {
        struct pollfd poller = {fd, POLLIN, 0};
        if (::poll(&poller, 1, 200) <= 0)
            continue;
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            continue;
        for (auto* event = reinterpret_cast<struct fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, got);
             event = FAN_EVENT_NEXT(event, got)) {
            if (event->fd < 0)
                continue;
            struct fanotify_response response {};
            response.fd = event->fd;
            response.response = FAN_ALLOW;
            if (::write(fd, &response, sizeof response) != sizeof response)
                std::fprintf(stderr, "answer: %s\n", std::strerror(errno));
            ::close(event->fd);
        }
    }
    return 0;
}
