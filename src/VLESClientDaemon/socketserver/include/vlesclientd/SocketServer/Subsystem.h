#pragma once
// The control socket towards the client daemon ("SocketPath", default
// "/var/run/veltra/vlesclientsock" below the installation root): detections go out as
// report messages, protection states as status messages, the daemon's stop as a shutdown
// message; what the client daemon sends is posted for the settings receiver. A client
// that connects is told the current protection state after the frames that waited for
// it, so a client daemon that restarted knows it although nothing changed meanwhile.
#include "vlesclientd/Notification/AVScanInfected.h"
#include "vlesclientd/Notification/OnAccessScanningStateChanged.h"
#include "vlesclientd/SocketServer/AVControlSocketServer.h"
#include "vlesclientd/SocketServer/MessageQueue.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Util/Subsystem.h>

#include <memory>
#include <mutex>
#include <optional>

namespace Veltra {
namespace SocketServer {

class Subsystem : public Poco::Util::Subsystem {
public:
    explicit Subsystem(std::size_t maxQueuedFrames = MessageQueue::DefaultMaxFrames, long pollMilliseconds = 1000);
    ~Subsystem() override;

    const char* name() const override { return "Subsystem"; }
    void initialize(Poco::Util::Application& app) override;
    void uninitialize() override;

    void OnAVScanInfected(const Poco::AutoPtr<Notification::AVScanInfected>& notification);
    void OnAccessScanningStateChangedReceived(const Poco::AutoPtr<Notification::OnAccessScanningStateChanged>& notification);

    std::shared_ptr<SocketServer::MessageQueue> MessageQueue() const { return m_queue; }

private:
    void QueueCurrentState();

    Poco::Logger& m_logger;
    std::shared_ptr<SocketServer::MessageQueue> m_queue;
    std::mutex m_stateMutex;
    std::optional<unsigned> m_status; // the last protection state reported
    AVControlSocketServer m_server;
    bool m_observing = false;
};

} // namespace SocketServer
} // namespace Veltra
