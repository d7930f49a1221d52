/*
 * Plays a kernel extension on a Unix-domain socket so that its client can be tested without one.
 * One thread runs Serve, which accepts connections and passes each to Handle; that answers a
 * single request and closes, except after a successful attach, whose connection is kept as the
 * record stream. Tests steer and observe it from their own threads. The mutex guards the state
 * both sides touch, and the condition variable wakes waiters after an attach or a recorded option.
 */
#include "kernctl/FakeKernelExtension.h"

#include "kernctl/UnixKernelControl.h"
#include "WireHelpers.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/un.h>

namespace VELTRA {

using namespace KernelControlWire;

namespace {

// Answer(0, id) with a four-byte id gives twelve bytes: result 0, length 4, then the id. The
// reader takes the first eight to learn how many follow.
std::string Answer(int result, const std::string& payload = {})
{
    std::string out;
    Append(out, static_cast<std::uint32_t>(result));
    Append(out, static_cast<std::uint32_t>(payload.size()));
    return out + payload;
}

} // namespace

FakeKernelExtension::FakeKernelExtension(std::string socketPath, std::string controlName, std::uint32_t controlId)
    : m_path(std::move(socketPath)), m_controlName(std::move(controlName)), m_controlId(controlId)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `>=` keeps room for the terminating zero that the memcpy below copies along.
    if (m_path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("socket path too long: " + m_path);
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    ::unlink(m_path.c_str());
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("cannot listen on " + m_path);
    }
    // Started last, once the listener and the pipe exist, as Serve uses both at once.
    m_thread = std::thread([this] { Serve(); });
}

FakeKernelExtension::~FakeKernelExtension()
{
    const char stop = 's';
    (void)!::write(m_wake[1], &stop, 1);
    // The byte wakes the poll, and the join must come before the closes because Serve still uses
    // these descriptors. After it no new client can attach, so DropClient releases the last one.
    m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    DropClient();
    ::unlink(m_path.c_str());
}

void FakeKernelExtension::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop pipe is checked first, so a connection still waiting at shutdown is not taken
        // up.
        if (fds[1].revents)
            return;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            Handle(connection);
    }
}

void FakeKernelExtension::Handle(int connection)
{
    // Requests come from the client under test, which writes them whole at once.
    std::string head;
    if (!ReadAll(connection, head, 12)) {
        ::close(connection);
        return;
    }
    const std::uint32_t kind = Decode(head.data());
    const std::uint32_t option = Decode(head.data() + 4);
    const std::uint32_t length = Decode(head.data() + 8);
    std::string payload;
    if (length > KernelControlStandIn::MaxPayload || !ReadAll(connection, payload, length)) {
        ::close(connection);
        return;
    }
    // The lock is taken only once the request is in, so test calls are not held up by reads from
    // the socket.
    std::unique_lock<std::mutex> lock(m_mutex);
    std::string answer;
    switch (kind) {
    case KernelControlStandIn::Resolve:
        if (m_registered && payload == m_controlName) {
            std::string id;
            Append(id, m_controlId);
            answer = Answer(0, id);
        } else {
            answer = Answer(ENOENT);
        }
        break;
    case KernelControlStandIn::Attach:
        if (!m_registered || option != m_controlId) {
            answer = Answer(ECONNREFUSED);
            break;
        }
        if (m_client >= 0)
            ::close(m_client);
        m_client = connection;
        m_changed.notify_all();
        // Sent with the lock held, so SendToClient cannot put record bytes ahead of the attach
        // answer.
        WriteAll(connection, Answer(0));
        return; // the connection stays open as the client's record stream
    case KernelControlStandIn::SetOption:
    case KernelControlStandIn::GetOption: {
        const auto failure = m_failures.find(static_cast<int>(option));
        // The order matters: without an attached client even an option told to fail answers
        // ENOTCONN, and a setting that fails is not recorded in m_options.
        if (m_client < 0)
            answer = Answer(ENOTCONN);
        else if (failure != m_failures.end())
            answer = Answer(failure->second);
        else if (kind == KernelControlStandIn::GetOption)
            answer = Answer(0, option == EnableStateOption ? std::string(1, static_cast<char>(m_enableState))
                                                           : std::string());
        else {
            m_options.push_back({static_cast<int>(option), payload});
            m_changed.notify_all();
            answer = Answer(0);
        }
        break;
    }
    default:
        answer = Answer(EINVAL);
        break;
    }
    lock.unlock();
    WriteAll(connection, answer);
    ::close(connection);
}

void FakeKernelExtension::Registered(bool registered)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registered = registered;
}

void FakeKernelExtension::EnableState(unsigned char value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enableState = value;
}

void FakeKernelExtension::FailOption(int option, int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (error == 0)
        m_failures.erase(option);
    else
        m_failures[option] = error;
}

bool FakeKernelExtension::WaitForClient(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns at once if a client is already attached; at the time-out the condition's value is
    // returned, so false means there is still none.
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_client >= 0; });
}

bool FakeKernelExtension::ClientAttached()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client >= 0;
}

void FakeKernelExtension::DropClient()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client >= 0) {
        ::shutdown(m_client, SHUT_RDWR);
        ::close(m_client);
        m_client = -1;
    }
}

bool FakeKernelExtension::SendToClient(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lock is held across the write so that DropClient cannot close the descriptor midway.
    return m_client >= 0 && WriteAll(m_client, bytes);
}

std::vector<FakeKernelExtension::Option> FakeKernelExtension::Options()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options;
}

void FakeKernelExtension::ClearOptions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.clear();
}

bool FakeKernelExtension::WaitForOptions(std::size_t count, int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count runs from the last ClearOptions, not from this call: options recorded earlier
    // satisfy it at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_options.size() >= count; });
}

std::string FakeKernelExtension::Command(std::uint32_t command)
{
    std::string out;
    Append(out, command);
    return out;
}

std::string FakeKernelExtension::DetectionRecord(const std::string& text)
{
    // For "ab" the record is ten bytes: 00 00 00 06, then 00 00 00 02, then the two letters.
    std::string out = Command(6);
    Append(out, static_cast<std::uint32_t>(text.size()));
    return out + text;
}

} // namespace VELTRA
