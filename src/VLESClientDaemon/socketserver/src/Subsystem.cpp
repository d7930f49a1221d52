/*
 * Turns notifications posted inside the daemon into protocol frames for the queue, and runs the
 * server that delivers them. initialize() registers the observers, clears the socket path and
 * starts the server; uninitialize() undoes this in an order that lets the shutdown message go out.
 * The last protection state is kept in m_status, written by the notification handler and read on a
 * connection's thread, hence its own mutex.
 */
#include "vlesclientd/SocketServer/Subsystem.h"

#include "vlesclientd/Notification/Observer.h"

#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Path.h>
#include <Poco/Util/Application.h>

namespace Veltra {
namespace SocketServer {

namespace Protocol = VELTRA::CommunicationProtocol;
namespace RTP = VELTRA::CommunicationProtocol::RealTimeProtection;

namespace {

using InfectedObserver = Notification::Observer<Subsystem, Notification::AVScanInfected>;
using StateObserver = Notification::Observer<Subsystem, Notification::OnAccessScanningStateChanged>;
using State = Notification::OnAccessScanningStateChanged::State;

// length has to match the body's byte count, since EnqueueMessage() checks the size limit against
// length alone.
Protocol::MessageFrame FrameOf(Protocol::Message& message)
{
    Protocol::MessageFrame frame;
    frame.type = static_cast<int32_t>(message.Type());
    frame.body = message.Serialize();
    frame.length = static_cast<int32_t>(frame.body.size());
    return frame;
}

// The protection state as the client daemon knows it: 3 running, 2 stopped, 1 not
// permitted (Full Disk Access missing).
unsigned StatusOf(State state)
{
    switch (state) {
    case State::Running: return 3;
    case State::NotPermitted: return 1;
    // Whatever else keeps protection from running counts as stopped, TooManyClients and
    // NotPrivileged for example.
    default: return 2;
    }
}

} // namespace

// The server calls the lambda on a connection's thread. m_server is declared after the queue, the
// mutex and m_status, so it is destroyed before them and the lambda finds them alive.
Subsystem::Subsystem(std::size_t maxQueuedFrames, long pollMilliseconds)
    : m_logger(Poco::Logger::get("SocketServer.Subsystem"))
    , m_queue(std::make_shared<SocketServer::MessageQueue>(maxQueuedFrames))
    , m_server(m_queue, pollMilliseconds, [this] { QueueCurrentState(); })
{
}

// Covers an owner that did not call uninitialize(); after an earlier call m_observing is false and
// nothing happens twice.
Subsystem::~Subsystem()
{
    uninitialize();
}

void Subsystem::initialize(Poco::Util::Application& app)
{
    auto& center = Poco::NotificationCenter::defaultCenter();
    // Observers come before the server, so whatever is posted while the socket is being set up is
    // already queued.
    center.addObserver(InfectedObserver(*this, &Subsystem::OnAVScanInfected));
    center.addObserver(StateObserver(*this, &Subsystem::OnAccessScanningStateChangedReceived));
    m_observing = true;
    const std::string path =
        app.config().getString("SocketPath", Veltra::SystemPath("/var/run/veltra/vlesclientsock"));
    const Poco::Path parent = Poco::Path(path).parent();
    // A bare file name has an empty parent, and then there is no directory to create.
    if (!parent.toString().empty()) {
        try {
            Poco::File(parent).createDirectories();
        } catch (const Poco::Exception& e) {
            m_logger.error("Exception while creating directory: %s", e.displayText());
        }
    }
    try {
        // A Unix socket cannot be bound to a path that exists, and the file of an earlier run
        // stays behind after its process ends. A failure is only logged here; Start() then reports
        // its own bind error.
        Poco::File stale(path);
        if (stale.exists())
            stale.remove();
    } catch (const Poco::Exception& e) {
        m_logger.error("Could not remove %s: %s", path, e.displayText());
    }
    m_server.Start(path);
}

void Subsystem::uninitialize()
{
    if (!m_observing)
        return;
    m_observing = false;
    auto& center = Poco::NotificationCenter::defaultCenter();
    // The center looks for an equal observer, not the same object, so one built anew will do. Both
    // go before the shutdown message is queued, so later notifications do not line up behind it.
    center.removeObserver(InfectedObserver(*this, &Subsystem::OnAVScanInfected));
    center.removeObserver(StateObserver(*this, &Subsystem::OnAccessScanningStateChangedReceived));
    RTP::ServiceShutdownMessage shutdown;
    Protocol::MessageFrame frame = FrameOf(shutdown);
    // Queued before Stop(), because a connection's sender makes its last pass over the queue while
    // the server is stopping.
    if (!frame.body.empty())
        m_queue->EnqueueMessage(std::move(frame), false);
    m_server.Stop();
}

void Subsystem::OnAVScanInfected(const Poco::AutoPtr<Notification::AVScanInfected>& notification)
{
    // An exception that left this handler would travel through the notification center to the code
    // that posted the detection.
    try {
        RTP::ReportMessage report;
        report.UserID(notification->UserID());
        report.FileName(notification->FileName());
        report.ReportResponse(notification->Response());
        m_queue->EnqueueMessage(FrameOf(report), false);
    } catch (const Poco::NullPointerException&) {
        m_logger.error("NullPointerException while creating a RealTimeProtection::ReportMessage message frame.");
    } catch (const std::exception& e) {
        m_logger.error("%s while creating a RealTimeProtection::ReportMessage message frame", std::string(e.what()));
    } catch (...) {
        m_logger.error("Unknown exception while creating a RealTimeProtection::ReportMessage message frame.");
    }
}

void Subsystem::OnAccessScanningStateChangedReceived(
    const Poco::AutoPtr<Notification::OnAccessScanningStateChanged>& notification)
{
    const unsigned value = StatusOf(notification->NewState());
    {
        // Recorded before the frame is queued. The other way round, a client connecting between
        // the two steps would be sent the old state after the new one.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_status = value;
    }
    try {
        RTP::CurrentStatus status;
        status.Status(static_cast<RTP::CurrentStatus::RTPStatus>(value));
        m_queue->EnqueueMessage(FrameOf(status), false);
    } catch (const Poco::NullPointerException&) {
        m_logger.error("NullPointerException while creating a RealTimeProtection::CurrentStatus message frame.");
    }
}

// Runs before the connection's sender starts, so the state lines up behind the frames that waited.
// If the last of those was the same state, the client simply gets it twice. Until a first state
// has been reported, nothing is queued.
void Subsystem::QueueCurrentState()
{
    std::optional<unsigned> value;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        value = m_status;
    }
    if (!value)
        return;
    RTP::CurrentStatus status;
    status.Status(static_cast<RTP::CurrentStatus::RTPStatus>(*value));
    m_queue->EnqueueMessage(FrameOf(status), false);
}

} // namespace SocketServer
} // namespace Veltra
