/*
 * Plays clients of a Unix socket server that run as other users. Each client is a forked child
 * that gives up its root identity, connects, and speaks in frames of a four-byte length and a
 * payload. The question helpers collect the child's replies over a pipe and wait for its end,
 * while a holder leaves its child running with open connections until it is destroyed. The parent
 * keeps its own identity throughout.
 */
#include "UserPeers.h"

#include "vlsocket/DescriptorPassing.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace UserPeers {

namespace {

using Clock = std::chrono::steady_clock;

// Ends the child without running exit handlers or flushing stdio buffers, both of which are copies
// of the parent's.
[[noreturn]] void quit(int status)
{
    ::_exit(status);
}

void becomeUser(uid_t uid)
{
    // The user id goes last: once it is given up, the process may no longer change its groups.
    // Setting real, effective and saved ids together leaves no way back to root. The uid serves as
    // group id too. In inChild, status 99 makes the parent throw.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
        quit(99);
}

int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and its last byte is never written, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A send may take part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL turns a
        // closed peer into an error; otherwise SIGPIPE would end the child before it could report.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string frame(const std::string& payload)
{
    // The length goes out high byte first: a payload of 300 bytes starts with 0, 0, 1, 44.
    const auto size = static_cast<uint32_t>(payload.size());
    std::string out{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                    static_cast<char>(size)};
    return out + payload;
}

// Exactly `size` bytes before `end`; false on a close, an error or the time running out.
bool readExactly(int fd, std::string& out, std::size_t size, Clock::time_point end)
{
    out.clear();
    char buffer[4096];
    while (out.size() < size) {
        // Worked out anew on each turn, so a peer sending byte by byte cannot stretch the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd entry{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0)
            return false;
        // Never asks for more than is missing, which leaves the bytes of a following frame in the
        // socket.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
        if (n <= 0)
            return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool readFrame(int fd, std::string& payload, Clock::time_point end)
{
    std::string header;
    if (!readExactly(fd, header, 4, end))
        return false;
    // Read as unsigned, since a char of 128 or more could turn negative and spoil the sum. A
    // length of zero gives an empty payload and succeeds.
    const auto* b = reinterpret_cast<const unsigned char*>(header.data());
    const std::size_t size = (std::size_t(b[0]) << 24) | (std::size_t(b[1]) << 16) | (std::size_t(b[2]) << 8) | b[3];
    return readExactly(fd, payload, size, end);
}

// Results travel from the child to the parent as length and bytes on a pipe.
void report(int pipe, const std::string& text)
{
    // In the machine's own byte order, as both ends are the same program. An empty text still
    // sends its length, so the parent gets an entry for it.
    const auto size = static_cast<uint32_t>(text.size());
    (void)!::write(pipe, &size, sizeof size);
    (void)!::write(pipe, text.data(), text.size());
}

std::vector<std::string> collect(int pipe)
{
    std::vector<std::string> texts;
    for (;;) {
        uint32_t size = 0;
        // The end of the pipe shows up here once no write end is open, so the parent must close
        // its own before collecting. A text cut off midway is dropped.
        if (::read(pipe, &size, sizeof size) != sizeof size)
            return texts;
        std::string text(size, '\0');
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(pipe, text.data() + done, size - done);
            if (n <= 0)
                return texts;
            done += static_cast<std::size_t>(n);
        }
        texts.push_back(text);
    }
}

// Runs `body` as `uid` in a child; what it reports.
template <typename Body>
std::vector<std::string> inChild(uid_t uid, Body body)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    // The child works on a copy of memory: what `body` changes in captured variables is lost to
    // the parent, and results must go through the pipe.
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("no child");
    if (child == 0) {
        ::close(fds[0]);
        becomeUser(uid);
        body(fds[1]);
        // Without this the child would return into the caller and run the rest of the test a
        // second time.
        quit(0);
    }
    ::close(fds[1]);
    // Collected before waiting for the child: a reply larger than the pipe's buffer would block
    // the child's write, and each would wait for the other.
    auto texts = collect(fds[0]);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The number in the text is the raw wait status: an exit with 99 appears as 25344, which is 99
    // * 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the client as another user failed: status " + std::to_string(status));
    return texts;
}

// Reads a number stored high byte first: the bytes 1, 0 give 256. The caller makes sure that `at +
// bytes` lies within the header.
uint64_t field(const std::string& header, std::size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(header[at + static_cast<std::size_t>(i)]);
    return value;
}

// The counterpart of field: value 3 in two bytes appends 0, 3.
void put(std::string& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

bool CanSwitchUsers()
{
    return ::geteuid() == 0;
}

void OpenWayTo(const std::string& path)
{
    // For /tmp/x/sock this visits /tmp/x and then /tmp, and stops at the root folder.
    for (std::filesystem::path folder = std::filesystem::path(path).parent_path(); folder != folder.root_path();
         folder = folder.parent_path()) {
        struct stat st {};
        // A folder of mode 0700 becomes 0705; one that others can already pass through is left as
        // it is.
        if (::stat(folder.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH))
            ::chmod(folder.c_str(), st.st_mode | S_IXOTH | S_IROTH);
    }
}

std::vector<std::string> Ask(uid_t uid, const std::string& socketPath, const std::vector<std::string>& requests,
                             int timeoutMs)
{
    // One child asks everything in turn, on a new connection and with a full time-out for each
    // request. A failed one reports an empty text, so replies keep the positions of their
    // requests.
    return inChild(uid, [&](int pipe) {
        for (const auto& request : requests) {
            std::string reply;
            const int fd = connectTo(socketPath);
            // A server that refuses a request before it has all of it answers and closes
            // while the rest is still being sent: the answer is read all the same.
            if (fd >= 0) {
                writeAll(fd, frame(request));
                readFrame(fd, reply, Clock::now() + std::chrono::milliseconds(timeoutMs));
                ::close(fd);
            }
            report(pipe, reply);
        }
    });
}

std::string AskWithFile(uid_t uid, const std::string& socketPath, const std::string& request, int descriptor,
                        int timeoutMs)
{
    auto texts = inChild(uid, [&](int pipe) {
        std::string reply;
        const int fd = connectTo(socketPath);
        const std::string bytes = frame(request);
        // The descriptor number is valid here because fork copies the table, and the file stays
        // open with the rights it was opened with, even if this user could not open it. A partly
        // sent frame is not continued and leaves the reply empty.
        if (fd >= 0 && VELTRA::SendWithDescriptor(fd, bytes.data(), bytes.size(), descriptor) ==
                           static_cast<ssize_t>(bytes.size()))
            readFrame(fd, reply, Clock::now() + std::chrono::milliseconds(timeoutMs));
        if (fd >= 0)
            ::close(fd);
        report(pipe, reply);
    });
    return texts.empty() ? std::string() : texts.front();
}

std::string RemoteScan(uid_t uid, const std::string& socketPath, const std::string& request,
                       const std::string& content, int timeoutMs)
{
    auto texts = inChild(uid, [&](int pipe) {
        const int fd = connectTo(socketPath);
        // One deadline for the whole dialogue, unlike Ask, which allows the time for each reply.
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string result;
        if (fd >= 0 && writeAll(fd, frame(request))) {
            std::string message;
            // 38 bytes are the header: the last field used starts at 22 and is 16 long. A shorter
            // message, a close or the deadline ends the loop with an empty result.
            while (readFrame(fd, message, end) && message.size() >= 38) {
                const auto subcommand = field(message, 2, 2);
                if (subcommand == 6) { // the result line ends the dialogue
                    result = message.substr(38);
                    break;
                }
                if (subcommand != 2) // keep-alives and the like need no answer
                    continue;
                const auto offset = static_cast<std::size_t>(field(message, 6, 8));
                const auto length = static_cast<std::size_t>(field(message, 14, 8));
                // substr shortens a length that reaches past the end but throws on an offset
                // beyond it, hence the test. With 10 bytes of content, offset 8 and length 4 give
                // 2 bytes, and offset 10 gives none.
                const std::string data = offset < content.size() ? content.substr(offset, length) : std::string();
                std::string answer;
                put(answer, 1, 2);
                put(answer, 3, 2); // the answer to a read
                put(answer, 0, 2);
                put(answer, 0, 8);
                // The size really sent, which is below the requested length at the end of the
                // content.
                put(answer, data.size(), 8);
                // The request's last 16 header bytes go back unchanged and complete the 38: 2 + 2
                // + 2 + 8 + 8 + 16.
                answer += message.substr(22, 16);
                if (!writeAll(fd, frame(answer + data)))
                    break;
            }
        }
        if (fd >= 0)
            ::close(fd);
        report(pipe, result);
    });
    return texts.empty() ? std::string() : texts.front();
}

Holder::Holder(uid_t uid, const std::string& socketPath, int connections, const std::string& request,
               int intervalMs, bool whole)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("no child");
    if (m_pid == 0) {
        ::close(fds[0]);
        becomeUser(uid);
        const std::string bytes = frame(request);
        std::vector<int> open;
        std::vector<std::size_t> sent;
        for (int i = 0; i < connections; ++i) {
            const int fd = connectTo(socketPath);
            if (fd < 0)
                continue;
            // A connection the server has already refused (its share is full) still counts
            // as one this user made.
            const std::size_t first = whole ? bytes.size() : 2;
            // Two bytes are half of the length prefix, so the server cannot yet know how long the
            // request is. A frame has at least four bytes, so two are always there.
            writeAll(fd, bytes.substr(0, first));
            open.push_back(fd);
            sent.push_back(first);
        }
        // Written after the last attempt, so the parent's constructor returns once all connections
        // have been tried. Failed attempts are not counted.
        const auto count = static_cast<uint32_t>(open.size());
        (void)!::write(fds[1], &count, sizeof count);
        ::close(fds[1]);
        for (;;) {
            // Held until killed; a trickler sends one more byte now and then.
            ::poll(nullptr, 0, intervalMs > 0 ? intervalMs : -1);
            for (std::size_t i = 0; i < open.size(); ++i) {
                // The last byte is held back so that a trickled request never completes: a frame
                // of 10 bytes stops at 9 sent. Connections that sent the whole frame fail this
                // test and stay quiet.
                if (sent[i] + 1 < bytes.size() && ::send(open[i], bytes.data() + sent[i], 1, MSG_NOSIGNAL) == 1)
                    ++sent[i];
            }
        }
    }
    ::close(fds[1]);
    // Blocks until the child has written its count. If the child ended before that, the read finds
    // the end of the pipe and m_connected keeps its initial value.
    uint32_t count = 0;
    if (::read(fds[0], &count, sizeof count) == sizeof count)
        m_connected = static_cast<int>(count);
    ::close(fds[0]);
}

Holder::~Holder()
{
    // The child never ends by itself, so it is killed, which also closes its connections; waiting
    // afterwards leaves no zombie behind.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

} // namespace UserPeers
