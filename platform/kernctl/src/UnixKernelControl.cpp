/*
 * Carries the kernel-control calls over Unix-domain sockets. Connect turns the caller's own
 * descriptor into the record stream with an attach request and then notes it in m_connected;
 * SetOption and GetOption fail with ENOTCONN without that entry. Name lookups and options go
 * through Exchange, which opens a side connection, sends one request and reads one answer.
 * Failures on the way become errno values, so callers see the -1 convention of a system call.
 */
#include "kernctl/UnixKernelControl.h"

#include "WireHelpers.h"

#include <cstring>

#include <poll.h>
#include <sys/un.h>

namespace VELTRA {

using namespace KernelControlWire;

namespace {

int Fail(int error)
{
    errno = error;
    return -1;
}

int ConnectTo(int fd, const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return Fail(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
}

std::string Request(std::uint32_t kind, std::uint32_t option, const std::string& payload)
{
    std::string out;
    Append(out, kind);
    Append(out, option);
    Append(out, static_cast<std::uint32_t>(payload.size()));
    return out + payload;
}

// The answer to a request sent on `fd`; the result, or -1 when none came.
int ReadAnswer(int fd, std::string& payload)
{
    std::string head;
    if (!ReadAll(fd, head, 8))
        return -1;
    const int result = static_cast<int>(Decode(head.data()));
    const std::uint32_t length = Decode(head.data() + 4);
    // A length above MaxPayload counts as no answer, so a bad header cannot make the client wait
    // for that many bytes.
    if (length > KernelControlStandIn::MaxPayload || !ReadAll(fd, payload, length))
        return -1;
    return result;
}

} // namespace

UnixKernelControl::UnixKernelControl(std::string extensionSocketPath) : m_path(std::move(extensionSocketPath)) {}

int UnixKernelControl::Socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int UnixKernelControl::Exchange(std::uint32_t kind, std::uint32_t option, const std::string& payload,
                                std::string& answer)
{
    const int side = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (side < 0)
        return errno;
    int result = ECONNREFUSED;
    // errno is saved in `result` at once, because the close below may overwrite it.
    if (ConnectTo(side, m_path) != 0)
        result = errno;
    else if (!WriteAll(side, Request(kind, option, payload)))
        result = EPIPE;
    else {
        const int answered = ReadAnswer(side, answer);
        result = answered < 0 ? EIO : answered;
    }
    ::close(side);
    return result;
}

// A side request does not say which descriptor it is for, so the check that `fd` is attached has
// to happen on this side.
bool UnixKernelControl::IsConnected(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected.count(fd) != 0;
}

int UnixKernelControl::ControlId(int, const std::string& name, std::uint32_t& id)
{
    std::string answer;
    const int result = Exchange(KernelControlStandIn::Resolve, 0, name, answer);
    if (result != 0)
        return Fail(result);
    if (answer.size() != 4)
        return Fail(EIO);
    id = Decode(answer.data());
    return 0;
}

int UnixKernelControl::Connect(int fd, std::uint32_t id, std::uint32_t)
{
    if (ConnectTo(fd, m_path) != 0)
        return -1;
    std::string answer;
    if (!WriteAll(fd, Request(KernelControlStandIn::Attach, id, {})))
        return Fail(EPIPE);
    const int result = ReadAnswer(fd, answer);
    // A negative result means the stream ended without a full answer, which is reported as a
    // refusal; an errno value from the extension passes through.
    if (result != 0)
        return Fail(result < 0 ? ECONNREFUSED : result);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected.insert(fd);
    return 0;
}

int UnixKernelControl::SetOption(int fd, int option, const void* value, std::uint32_t length)
{
    if (!IsConnected(fd))
        return Fail(ENOTCONN);
    if (length > KernelControlStandIn::MaxPayload)
        return Fail(EINVAL);
    std::string answer;
    // A null value sends an empty payload, whatever `length` says.
    const std::string payload(static_cast<const char*>(value), value ? length : 0);
    const int result = Exchange(KernelControlStandIn::SetOption, static_cast<std::uint32_t>(option), payload, answer);
    return result == 0 ? 0 : Fail(result);
}

int UnixKernelControl::GetOption(int fd, int option, void* value, std::uint32_t& length)
{
    if (!IsConnected(fd))
        return Fail(ENOTCONN);
    std::string room;
    Append(room, length);
    std::string answer;
    const int result = Exchange(KernelControlStandIn::GetOption, static_cast<std::uint32_t>(option), room, answer);
    if (result != 0)
        return Fail(result);
    // With room for 4 bytes and a one-byte enable state, one byte is copied and `length` becomes
    // 1. A longer answer is cut to the room given.
    const std::uint32_t copied = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(answer.size()));
    std::memcpy(value, answer.data(), copied);
    length = copied;
    return 0;
}

int UnixKernelControl::WaitReadable(int fd, int seconds)
{
    pollfd p{fd, POLLIN, 0};
    // A negative wait becomes 0 and returns at once, where poll itself would take it as endless.
    const int result = ::poll(&p, 1, seconds < 0 ? 0 : seconds * 1000);
    // A hang-up also makes poll return above 0, so a stream that was shut down reports 1, and
    // Receive then returns 0 once buffered data is read.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

ssize_t UnixKernelControl::Receive(int fd, void* buffer, std::size_t length) { return ::recv(fd, buffer, length, 0); }

int UnixKernelControl::Shutdown(int fd) { return ::shutdown(fd, SHUT_RDWR); }

int UnixKernelControl::Close(int fd)
{
    {
        // The entry goes before the close: afterwards another thread's new socket may get the same
        // number, and a late erase could drop its entry.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected.erase(fd);
    }
    return ::close(fd);
}

} // namespace VELTRA
