/*
 * Talks to the on-access daemon over a Unix-domain socket: commands go out as framed messages,
 * while state changes, detections and the shutdown notice come back through ReceiveMessage.
 * Connect must succeed before anything is sent or received. Receiving and sending have a lock
 * each, so a command can go out while another thread waits for a message. Connect and Disconnect
 * take both, always receive before send, and a third, briefly held lock guards the socket pointer
 * itself. The daemon's state is not queried: the last one received is remembered and Status
 * returns it.
 */
#include "vlavclientd/onaccess/EndpointSecurityControlClient.h"

#include "vlavcommon/ProgramInfo.h"
#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/SocketWrapper.h"
#include "vlutil/PidFileHandler.h"

#include <Poco/Format.h>
#include <Poco/Net/SocketAddress.h>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace VELTRA::RealTimeProtection::EndpointSecurity {

using namespace CommunicationProtocol;
using namespace CommunicationProtocol::RealTimeProtection;

namespace {

// Bounds what an unparsable message can add to the log: a body of exactly LoggedBodyLimit bytes is
// shown whole, one byte more and it is cut there and its full size appended.
std::string ShownBody(const std::string& body)
{
    if (body.size() <= ControlClient::LoggedBodyLimit)
        return body;
    return body.substr(0, ControlClient::LoggedBodyLimit) + Poco::format("... (%z bytes)", body.size());
}

// The user id of the process behind a connected Unix-domain socket; -1 when unknown.
long PeerUserId(int fd)
{
#if defined(SO_PEERCRED)
    // Linux hands over the peer's process, user and group ids in one structure; only the user id
    // matters here.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
#else
    // Elsewhere getpeereid gives the effective ids; the group id is required by the call but not
    // used.
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(fd, &uid, &gid) != 0)
        return -1;
    return static_cast<long>(uid);
#endif
}

} // namespace

// The pid file and the program path that IsRtpRunning checks together.
ControlClient::RtpProcess ControlClient::DefaultRtpProcess()
{
    return {Veltra::ProgramInfo::VeltraRtpServicePidPath().toString(),
            Veltra::ProgramInfo::VeltraRtpServicePath().toString()};
}

// Only stores its arguments; no connection exists until Connect is called.
ControlClient::ControlClient(std::string socketPath, RtpProcess process, long frameReadDeadlineMilliseconds)
    : m_socketPath(std::move(socketPath)),
      m_process(std::move(process)),
      m_frameReadDeadlineMilliseconds(frameReadDeadlineMilliseconds),
      m_logger(Poco::Logger::get("OnAccess-MacOS.EndpointSecurity.ControlClient"))
{
}

// Disconnect also waits for a receive or send in progress, so neither is still using the locks
// through this object when the members go.
ControlClient::~ControlClient() { Disconnect(); }

// Hands out a shared copy, so a caller can go on using the socket after the lock is released, even
// if Drop clears the member meanwhile. Null means not connected.
ControlClient::SocketPtr ControlClient::CurrentSocket()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    return m_socket;
}

void ControlClient::Connect()
{
    // Holding both locks keeps receivers and senders out until the new connection is complete.
    // Keep this order, the same as in Disconnect; taking them the other way round in one place
    // could deadlock.
    Poco::FastMutex::ScopedLock receive(m_receiveLock);
    Poco::FastMutex::ScopedLock send(m_sendLock);
    // A second Connect on a live connection changes nothing.
    if (CurrentSocket())
        return;
    auto socket = std::make_shared<Poco::Net::StreamSocket>();
    try {
        socket->connect(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, m_socketPath));
    } catch (const Poco::Exception& e) {
        throw ConnectFailedException(e.displayText());
    } catch (const std::exception& e) {
        throw ConnectFailedException(e.what());
    }
    // Whoever listens at this path is told what to exclude and is believed about detections, so
    // only a root process is accepted. An unknown user (-1) is refused like any other non-zero id.
    const long peer = PeerUserId(socket->impl()->sockfd());
    if (peer != 0) {
        socket->close();
        throw ConnectFailedException(
            Poco::format("the peer on %s does not run as root (user id %ld)", m_socketPath, peer));
    }
    // The socket becomes visible to the other methods only now, after the peer check, so no
    // command can reach a refused peer.
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_socket = socket;
}

void ControlClient::Disconnect()
{
    // A receive waiting in another thread holds the receive lock until its poll ends; a
    // shutdown makes the socket readable at once, so the wait below is short.
    if (auto socket = CurrentSocket()) {
        // Errors are ignored: the peer may already have gone, and the close below follows in
        // either case.
        try {
            socket->shutdown();
        } catch (...) {
        }
    }
    Poco::FastMutex::ScopedLock receive(m_receiveLock);
    Poco::FastMutex::ScopedLock send(m_sendLock);
    // The pointer is taken out under the short lock and closed outside it, so CurrentSocket never
    // waits for a close.
    SocketPtr socket;
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        socket.swap(m_socket);
    }
    // Nothing was connected, or Drop has already given the connection up; calling Disconnect twice
    // is therefore harmless.
    if (!socket)
        return;
    try {
        socket->close();
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Exception while closing: %s", e.displayText()));
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("Exception while closing: %s", std::string(e.what())));
    }
}

void ControlClient::Drop(const SocketPtr& socket)
{
    // Only the socket the caller saw fail is given up; if the member holds another one by now, or
    // none, it is left alone.
    std::lock_guard<std::mutex> lock(m_socketLock);
    if (m_socket != socket)
        return;
    // A sender may still hold the socket: it is shut down here and closed when the last
    // holder lets go, so its descriptor can never be reused under that sender.
    try {
        socket->shutdown();
    } catch (...) {
    }
    m_socket.reset();
}

// Waits for one message and returns its kind; info is filled only for Detection. A timeout, a lost
// connection and an unknown message type are reported by exceptions. A body that cannot be parsed
// gives Unreadable and keeps the connection, because its frame was read whole and the stream
// stands at the next one.
int ControlClient::ReceiveMessage(VirusInfo& info, int timeoutSeconds)
{
    std::unique_ptr<MessageFrame> frame;
    {
        // Held for the wait and the read, but released before the frame is parsed, so Disconnect
        // does not wait for the parsing.
        Poco::FastMutex::ScopedLock receive(m_receiveLock);
        SocketPtr socket = CurrentSocket();
        if (!socket)
            throw ReceiveFailedException("Socket not connected");
        bool readable = false;
        try {
            // A negative timeout counts as 0: the poll looks once and returns without waiting.
            readable = socket->poll(Poco::Timespan(timeoutSeconds < 0 ? 0 : timeoutSeconds, 0),
                                    Poco::Net::Socket::SELECT_READ);
        } catch (const Poco::Exception& e) {
            throw ReceiveFailedException("Exception while polling: " + e.displayText());
        }
        if (!readable)
            throw ReceiveTimeoutException();
        std::string failure;
        // Poll only promises the first bytes, so the rest of the frame has its own deadline; a
        // peer that stops halfway cannot hold the receive lock for good. Timespan takes
        // microseconds: 5000 ms becomes 5000000.
        frame = SocketWrapper::Read(*socket, Poco::Timespan(m_frameReadDeadlineMilliseconds * 1000), &failure);
        if (!frame && failure == SocketWrapper::ConnectionEnded) {
            // The peer went (or this side shut the connection down to stop): no frame was
            // cut off, nothing failed.
            m_logger.information(Poco::format("The connection to %s ended", m_socketPath));
            Drop(socket);
            throw ReceiveFailedException("Connection ended");
        }
        if (!frame) {
            // The stream now stands somewhere inside a frame: the connection is of no
            // further use.
            m_logger.error(Poco::format("Failed to read message from %s: %s", m_socketPath, failure));
            Drop(socket);
            throw ReceiveFailedException("Failed to read message");
        }
    }
    switch (frame->type) {
    case Message::CURRENT_STATUS:
        return ParseRtpStatus(*frame) ? StatusChanged : Unreadable;
    case Message::REPORT:
        return ParseReport(*frame, info) ? Detection : Unreadable;
    case Message::SERVICE_SHUTDOWN:
        return ShuttingDown;
    default:
        throw InvalidMessageException();
    }
}

// Updates the remembered state only when the message was read completely; otherwise the previous
// state stays.
bool ControlClient::ParseRtpStatus(const MessageFrame& frame)
{
    auto message = std::dynamic_pointer_cast<CurrentStatus>(MessageFactory::CreateMessage(Message::CURRENT_STATUS));
    bool parsed = false;
    CurrentStatus::RTPStatus status = CurrentStatus::NO_STATUS;
    if (message && message->Deserialize(frame.body)) {
        try {
            // Reading the status may throw even after the body was accepted, so parsed is set only
            // after it.
            status = message->Status();
            parsed = true;
        } catch (const Poco::Exception&) {
        } catch (const std::exception&) {
        }
    }
    if (!parsed) {
        m_logger.error("Failed to parse RTP enable state message >" + ShownBody(frame.body));
        return false;
    }
    m_status = ConvertEnum(status);
    m_logger.information(
        Poco::format("OnAccessScanning %s", std::string(status == CurrentStatus::RUNNING ? "enabled" : "disabled")));
    return true;
}

bool ControlClient::ParseReport(const MessageFrame& frame, VirusInfo& info)
{
    auto message = std::dynamic_pointer_cast<ReportMessage>(MessageFactory::CreateMessage(Message::REPORT));
    try {
        if (message && message->Deserialize(frame.body)) {
            // Built as a separate object first, so an exception from one of the accessors leaves
            // the caller's info untouched.
            VirusInfo read(static_cast<int>(message->UserID()), message->FileName(), message->ReportResponse());
            info = std::move(read);
            return true;
        }
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
    m_logger.error("Failed to parse RTP infection report message >" + ShownBody(frame.body));
    return false;
}

void ControlClient::Send(MessageFrame frame, const std::string& failureText)
{
    // One frame at a time: without the lock, the bytes of two commands from different threads
    // could mix on the stream.
    Poco::FastMutex::ScopedLock send(m_sendLock);
    SocketPtr socket = CurrentSocket();
    if (!socket)
        throw SendFailedException("Socket not connected");
    if (!SocketWrapper::Send(*socket, frame))
        throw SendFailedException(failureText);
}

// The whole set travels in one message; an empty set is how ClearExcludeDirs removes the
// exclusions.
void ControlClient::SetExcludeDirs(const std::set<std::string>& paths)
{
    auto message = std::dynamic_pointer_cast<ExcludePathMessage>(MessageFactory::CreateMessage(Message::EXCLUDE_PATH));
    if (!message)
        throw SendFailedException(
            "Error creating exclude path control message: Factory returned unexpected message type.");
    message->ExcludePaths(paths);
    const std::string body = message->Serialize();
    Send(MessageFrame(Message::EXCLUDE_PATH, static_cast<int32_t>(body.size()), body),
         "Error sending exclude path control message to the RTP daemon.");
}

void ControlClient::ClearExcludeDirs() { SetExcludeDirs({}); }

// No message is sent for process ids here; the call only fails when there is no connection, as the
// other commands do.
void ControlClient::ExcludePid(int)
{
    if (!CurrentSocket())
        throw SendFailedException("Socket not connected");
}

void ControlClient::ClearExcludePids()
{
    if (!CurrentSocket())
        throw SendFailedException("Socket not connected");
}

// Only sends the request. The remembered state changes when the daemon's status message arrives
// through ReceiveMessage, so Status called right after this may still give the old value.
void ControlClient::ChangeOnAccessScanning(bool enable)
{
    auto message = std::dynamic_pointer_cast<ChangeStatus>(MessageFactory::CreateMessage(Message::CHANGE_STATUS));
    if (!message)
        throw SendFailedException(
            "Error creating RTP state change message: Factory returned an unexpected message type.");
    message->Enabled(enable);
    const std::string body = message->Serialize();
    Send(MessageFrame(Message::CHANGE_STATUS, static_cast<int32_t>(body.size()), body),
         "Error sending enable state change to the RTP daemon.");
}

void ControlClient::EnableOnAccessScanning() { ChangeOnAccessScanning(true); }

void ControlClient::DisableOnAccessScanning() { ChangeOnAccessScanning(false); }

// Answers from memory without touching the socket, so it works while disconnected too.
ScanOnAccessStatus ControlClient::Status()
{
    const auto status = static_cast<ScanOnAccessStatus>(m_status.load());
    m_logger.information(
        Poco::format("OnAccessScanning %s", std::string(status == SOA_STATUS_ON ? "enabled" : "disabled")));
    return status;
}

void ControlClient::ClearCache()
{
    auto message = std::dynamic_pointer_cast<ClearCacheMessage>(MessageFactory::CreateMessage(Message::CLEAR_CACHE));
    if (!message)
        throw SendFailedException("Error creating RTP clear cache message.");
    const std::string body = message->Serialize();
    Send(MessageFrame(Message::CLEAR_CACHE, static_cast<int32_t>(body.size()), body),
         "Error sending clear cache command on socket failed");
}

bool ControlClient::IsRtpRunning()
{
    // A daemon that has died sends no last status, so the remembered state is set to off here.
    // When it is running, the state is left as last received.
    const bool running = PidFileHandler::IsProcessRunning(m_process.pidFile.c_str(), m_process.program.c_str());
    if (!running)
        m_status = SOA_STATUS_OFF;
    return running;
}

ScanOnAccessStatus ControlClient::ConvertEnum(const CurrentStatus::RTPStatus& status)
{
    switch (status) {
    case CurrentStatus::NOT_PERMITTED:
        return SOA_STATUS_NOT_PERMITTED;
    case CurrentStatus::STOPPED:
        return SOA_STATUS_OFF;
    case CurrentStatus::RUNNING:
        return SOA_STATUS_ON;
    // NO_STATUS and values unknown to this client end up here, so they are never taken for on or
    // off.
    default:
        return SOA_STATUS_NONE;
    }
}

} // namespace VELTRA::RealTimeProtection::EndpointSecurity
