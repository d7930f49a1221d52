#pragma once
// The client of the on-access daemon's control socket ("/var/run/veltra/vlesclientsock"):
// one stream connection that stays open, carrying frames of the control protocol both
// ways. The client daemon sends exclusion paths, the on/off switch and cache clears; the
// on-access daemon sends its protection state, detections and its shutdown.
//
// Reads are serialised by the receive lock and writes by the send lock, so a command can
// be sent while the handler's thread waits for the next frame. Disconnect shuts the
// connection down first, which ends a receive waiting in another thread at once.
#include "vlavclientd/onaccess/ControlInterface.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/MessageFrame.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace VELTRA::RealTimeProtection::EndpointSecurity {

class ControlClient : public ControlInterface {
public:
    // A frame must arrive whole within this time once its first byte is there.
    static constexpr long FrameReadDeadlineMilliseconds = 10000;
    // The longest body text a log line shows.
    static constexpr std::size_t LoggedBodyLimit = 1024;

    // Where the on-access daemon records its process and which program it runs.
    struct RtpProcess {
        std::string pidFile;
        std::string program;
    };
    // The installed on-access daemon of this layout.
    static RtpProcess DefaultRtpProcess();

    explicit ControlClient(std::string socketPath, RtpProcess process = DefaultRtpProcess(),
                           long frameReadDeadlineMilliseconds = FrameReadDeadlineMilliseconds);
    ~ControlClient() override;
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // Connects when no connection is open. Only a peer running as root is taken: any
    // other process could otherwise feed the root daemon detections to act on.
    void Connect() override;
    void Disconnect() override;
    int ReceiveMessage(VirusInfo& info, int timeoutSeconds) override;
    void SetExcludeDirs(const std::set<std::string>& paths) override;
    void ClearExcludeDirs();
    // The on-access daemon has no message for process exclusions: both only check that
    // a connection is open.
    void ExcludePid(int pid) override;
    void ClearExcludePids() override;
    void ChangeOnAccessScanning(bool enable);
    void EnableOnAccessScanning() override;
    void DisableOnAccessScanning() override;
    // The last state the on-access daemon reported (or SOA_STATUS_OFF once it was found
    // not running); never asks.
    ScanOnAccessStatus Status() override;
    void ClearCache() override;
    bool IsRtpRunning() override;

    static ScanOnAccessStatus ConvertEnum(const CommunicationProtocol::RealTimeProtection::CurrentStatus::RTPStatus& status);

private:
    using SocketPtr = std::shared_ptr<Poco::Net::StreamSocket>;
    SocketPtr CurrentSocket();
    // Closes and forgets `socket` if it is still the current one. A frame that cannot be
    // read ends the connection: what follows it on the stream cannot be trusted to start a
    // frame. A frame read whole whose body cannot be understood is logged and dropped
    // alone (Unreadable), as the frames behind it are whole too and may be detections.
    void Drop(const SocketPtr& socket);
    void Send(CommunicationProtocol::MessageFrame frame, const std::string& failureText);
    // False (logged) when the body cannot be read.
    bool ParseRtpStatus(const CommunicationProtocol::MessageFrame& frame);
    bool ParseReport(const CommunicationProtocol::MessageFrame& frame, VirusInfo& info);

    Poco::FastMutex m_receiveLock;
    Poco::FastMutex m_sendLock;
    std::mutex m_socketLock; // guards the pointer only, never held while waiting
    SocketPtr m_socket;
    std::atomic<std::int32_t> m_status{SOA_STATUS_NONE};
    const std::string m_socketPath;
    const RtpProcess m_process;
    const long m_frameReadDeadlineMilliseconds;
    Poco::Logger& m_logger;
};

} // namespace VELTRA::RealTimeProtection::EndpointSecurity
