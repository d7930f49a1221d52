// vlavserver_bare <socket path> [threads]
//
// The least a server of the scan-server protocol can do: accept a connection, read one
// framed request (4-byte big-endian length, then the request line), read the file it
// names and answer "OK". No engine, no cache, no profile: the benchmark runs it beside
// vlavserver as the limit of the protocol on this machine. Threads (default 8) share the
// listening socket and each serves one connection at a time. Ends on SIGTERM or SIGINT.
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t MaxRequest = 104857600;

bool readAll(int fd, void* data, std::size_t length)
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

bool sendAll(int fd, const void* data, std::size_t length)
{
    const auto* at = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::send(fd, at, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The path of "[profile#]word:path".
std::string pathOf(const std::string& line)
{
    const auto hash = line.find('#');
    const auto colon = line.find(':', hash == std::string::npos ? 0 : hash + 1);
    return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

void serve(int client)
{
    std::uint32_t length = 0;
    if (!readAll(client, &length, sizeof(length)))
        return;
    length = ntohl(length);
    if (length == 0 || length > MaxRequest)
        return;
    std::string line(length, '\0');
    if (!readAll(client, line.data(), line.size()))
        return;
    const int file = ::open(pathOf(line).c_str(), O_RDONLY | O_CLOEXEC);
    const char* reply = "ERROR";
    if (file >= 0) {
        char block[4096];
        ssize_t n;
        while ((n = ::read(file, block, sizeof(block))) > 0) {
        }
        if (n == 0)
            reply = "OK";
        ::close(file);
    }
    const std::uint32_t size = static_cast<std::uint32_t>(std::strlen(reply));
    const std::uint32_t header = htonl(size);
    sendAll(client, &header, sizeof(header));
    sendAll(client, reply, size);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vlavserver_bare <socket path> [threads]\n");
        return 64;
    }
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", argv[1]);
    ::unlink(argv[1]);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 128) != 0) {
        std::perror("vlavserver_bare");
        return 1;
    }
    // The threads serve; the main thread waits for the end.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([listener] {
            for (;;) {
                const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                serve(client);
                ::close(client);
            }
        });
    int signal = 0;
    sigwait(&stop, &signal);
    ::unlink(argv[1]);
    std::_Exit(0);
}
