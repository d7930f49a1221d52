// The message handler's connection to the back end: the receive loop, reconnection, the
// connection push, the on/off switch and the status it records.
#include "vlavclientd/onaccess/MessageHandler.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientintf/KeyTables.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Process.h>

namespace VELTRA::RealTimeProtection {

namespace {

// Poco finds the observer to remove by comparing its object and method, so the destructor can pass
// a newly built one instead of keeping the one it registered.
Poco::NObserver<MessageHandler, SignaturesUpdated> SignatureObserver(MessageHandler& handler)
{
    return Poco::NObserver<MessageHandler, SignaturesUpdated>(
        handler, &MessageHandler::HandleSignatureVersionChangedNotification);
}

} // namespace

const std::set<std::string>& MessageHandler::DefaultExcludeFolders()
{
    static const std::set<std::string> folders{"/dev", "/var/folders", "/private/var/folders", "/private/var/db"};
    return folders;
}

MessageHandler::MessageHandler(std::unique_ptr<SOAReportSender> reportSender, std::shared_ptr<ISettingsManager> settings,
                               std::unique_ptr<ControlInterface> backend)
    : MessageHandler(std::move(reportSender), std::move(settings), std::move(backend), Options())
{
}

MessageHandler::MessageHandler(std::unique_ptr<SOAReportSender> reportSender, std::shared_ptr<ISettingsManager> settings,
                               std::unique_ptr<ControlInterface> backend, Options options)
    : m_reenableTimer(options.reenableTimer ? std::move(options.reenableTimer) : std::make_unique<PocoOneShotTimer>()),
      m_connectionPush(this, &MessageHandler::InitialSetting),
      m_defaultExclusions(DefaultExcludeFolders()),
      m_reportSender(std::move(reportSender)),
      m_settings(std::move(settings)),
      m_backend(std::move(backend)),
      m_firstReconnectPause(options.firstReconnectPauseMilliseconds),
      m_reconnectPause(options.reconnectPauseMilliseconds),
      m_receiveTimeoutSeconds(options.receiveTimeoutSeconds),
      m_scanServerSocketPath(options.scanServerSocketPath),
      m_scanServerTimeout(options.scanServerTimeout),
      m_stop(options.stop),
      m_logger(Poco::Logger::get("OnAccess-MacOS.MessageHandler"))
{
    Poco::NotificationCenter::defaultCenter().addObserver(SignatureObserver(*this));
    // The thread starts here but sleeps on m_connectionEvent until run or TryReconnect reports a
    // connection, so it doesn't use the back end before then.
    m_connectionPush.start();

    const std::string configPath =
        options.configPath.empty() ? Veltra::SystemPath("/etc/veltra/avclient.properties") : options.configPath;
    bool exists = false;
    // A path that can't be examined counts as missing. Either way the handler still works:
    // m_bootTimeHelper stays null, and its users must test for that.
    try {
        exists = Poco::File(configPath).exists();
    } catch (const Poco::Exception&) {
    }
    if (!exists) {
        m_logger.error(Poco::format("Can not find config file %s", configPath));
        return;
    }
    try {
        m_bootTimeHelper = std::make_unique<BootTimeHelper>(configPath, options.bootTime);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Failed to create boot time helper class: %s", e.displayText()));
    }
}

// The observer goes first so that no new notification starts, then the threads that use the
// members are ended before the members are destroyed. run isn't stopped from here, so it must have
// returned already.
MessageHandler::~MessageHandler()
{
    Poco::NotificationCenter::defaultCenter().removeObserver(SignatureObserver(*this));
    StopConnectionPush();
    {
        std::lock_guard<std::mutex> control(m_timerControlLock);
        m_reenableTimer->Stop();
    }
    if (m_reportSender)
        m_reportSender->Cancel();
    if (m_senderThread.isRunning())
        m_senderThread.join();
}

void MessageHandler::StopConnectionPush()
{
    if (!m_connectionPush.isRunning())
        return;
    // The stop flag must be set before the event. The woken thread then sees it and leaves; the
    // other way round it could take the event for a new connection, push once more and go back to
    // sleep.
    m_connectionPush.stop();
    m_connectionEvent.set();
    m_connectionPush.wait();
}

// Thread body: connects, receives until cancelled, then takes everything down. An object can run
// once, because m_ran is never reset; a second call only logs a warning.
void MessageHandler::run()
{
    if (m_ran.exchange(true)) {
        m_logger.warning("MessageHandler started twice. Exiting.");
        return;
    }
    if (!m_reportSender) {
        m_logger.error("Unknown context handler. exit");
        return;
    }
    m_running = true;
    // A Cancel that came before this thread got here is not forgotten.
    if (m_cancelled)
        m_running = false;
    if (m_running) {
        try {
            m_backend->Connect();
            // Set before the event, because the push thread consumes the flag. Without it
            // SetExcludePaths would find its lists unchanged and send nothing over the new
            // connection.
            m_resendExclusions = true;
            m_connectionEvent.set();
        } catch (const ConnectFailedException&) {
            TryReconnect();
        }
        if (!m_senderThread.isRunning())
            m_senderThread.start(*m_reportSender);
    }
    while (m_running) {
        // A timeout is no error; it just lets the loop look at m_running again. A receive that
        // fails because Cancel closed the connection finds m_running false and ends without a log
        // entry or a reconnect.
        try {
            ReceiveBackendMessage(m_receiveTimeoutSeconds);
        } catch (const ReceiveTimeoutException&) {
        } catch (const Poco::Exception& e) {
            // A broken connection, a message the daemon does not take, or anything else
            // the back end did: all are answered by a new connection.
            if (!m_running)
                break;
            m_logger.error(Poco::format(
                "A Real Time Protection backend communication error has occurred: %s - trying to reconnect.",
                std::string(e.what())));
            TryReconnect();
        }
    }
    // The exclusion can only be cleared over an open connection, so this precedes Disconnect; if
    // Cancel has already closed it, the failure is just logged. The status is recorded afterwards
    // so that the stored value describes the closed state.
    ClearOurPid();
    m_backend->Disconnect();
    RecordSoaStatus();
    StopConnectionPush();
    if (m_reportSender)
        m_reportSender->Cancel();
    if (m_senderThread.isRunning())
        m_senderThread.join();
}

// Returns true when the full time has passed and false when Cancel set m_wake, so callers give up
// on false.
bool MessageHandler::Pause(long milliseconds) { return !m_wake.tryWait(milliseconds); }

// Closes the old connection, then tries without a limit on attempts until one succeeds or Cancel
// intervenes. It can therefore return without a connection, and callers must look at m_running.
void MessageHandler::TryReconnect()
{
    m_backend->Disconnect();
    if (!Pause(m_firstReconnectPause))
        return;
    while (m_running) {
        try {
            m_backend->Connect();
            m_resendExclusions = true;
            // Logged before the connection push starts, so the log tells them in order.
            m_logger.information("MessageHandler::TryReconnect successfully connected");
            m_connectionEvent.set();
            return;
        } catch (const ConnectFailedException&) {
            // If the extension isn't running, the status is recorded on each failed attempt, so
            // the settings show that state while the loop keeps trying.
            if (!m_backend->IsRtpRunning())
                RecordSoaStatus();
        }
        if (!Pause(m_reconnectPause))
            return;
    }
}

void MessageHandler::ReceiveBackendMessage(int timeoutSeconds)
{
    VirusInfo info(-1, "", "");
    switch (m_backend->ReceiveMessage(info, timeoutSeconds)) {
    case ControlInterface::StatusChanged:
        RecordSoaStatus();
        break;
    case ControlInterface::Detection:
        m_reportSender->Push(info);
        break;
    case ControlInterface::ShuttingDown:
        m_logger.information("Real Time Protection backend is exiting.");
        m_backend->Disconnect();
        RecordSoaStatus();
        // An announced end is no communication error: the next connection is waited
        // for at once, not after a failed receive on the closed one.
        TryReconnect();
        break;
    default:
        break;
    }
}

// Body of the push thread: each time it is woken for a connection, it sends the complete state
// again. Working here keeps the receive loop free to read messages meanwhile.
void MessageHandler::InitialSetting()
{
    while (!m_connectionPush.isStopped()) {
        m_connectionEvent.wait();
        if (m_connectionPush.isStopped())
            return;
        // The first call takes the resend flag and sends the union of all sources, including
        // profile paths kept from an earlier connection. SendSettingsToBackend then sends the list
        // again only if the profile's paths have changed.
        SetExcludePaths(SystemFolders, m_defaultExclusions);
        SendSettingsToBackend();
        SendOurPid();
        RecordSoaStatus();
        ++m_connectionPushes;
    }
}

void MessageHandler::Cancel()
{
    // Set before m_running is read, while run sets m_running before it reads m_cancelled.
    // Whichever thread comes first, one of them notices the other, so a cancel during start-up
    // isn't lost.
    m_cancelled = true;
    m_wake.set();
    if (!m_running)
        return;
    {
        std::lock_guard<std::mutex> control(m_timerControlLock);
        m_reenableTimer->Stop();
    }
    // Cleared before Disconnect, so that the receive it interrupts is recognised as a stop and not
    // as a broken connection.
    m_running = false;
    m_backend->Disconnect();
    if (m_reportSender)
        m_reportSender->Cancel();
}

// Success is judged by the status read back, not by the sent command: the result is true only if
// that status matches the request. A missing scan server doesn't change the result. If sending
// fails, neither the status nor the profile is updated.
bool MessageHandler::Enabled(bool enable)
{
    try {
        if (enable)
            m_backend->EnableOnAccessScanning();
        else
            m_backend->DisableOnAccessScanning();
    } catch (const SendFailedException& e) {
        m_logger.error(Poco::format("Error setting Real Time Protection status to %s: %s",
                                    std::string(enable ? "ENABLE" : "DISABLE"), std::string(e.what())));
        return false;
    }
    const ScanOnAccessStatus status = RecordSoaStatus();
    SetSoaProfileOnScanServer();
    return enable ? status == SOA_STATUS_ON : status == SOA_STATUS_OFF;
}

void MessageHandler::HandleSignatureVersionChangedNotification(const Poco::AutoPtr<SignaturesUpdated>&)
{
    try {
        // Poco calls observers in the thread that posts the notification, so a send failure is
        // caught here and doesn't reach the poster.
        m_backend->ClearCache();
    } catch (const SendFailedException& e) {
        m_logger.error(e.what());
    }
}

void MessageHandler::SendOurPid()
{
    try {
        m_backend->ExcludePid(static_cast<int>(Poco::Process::id()));
    } catch (const SendFailedException& e) {
        m_logger.information(
            Poco::format("Failed to send PID exclusion with send failed exception %s", std::string(e.what())));
    }
}

void MessageHandler::ClearOurPid()
{
    try {
        m_backend->ClearExcludePids();
    } catch (const SendFailedException& e) {
        m_logger.information(
            Poco::format("Failed to clear PID exclusion with send failed exception %s", std::string(e.what())));
    }
}

// A failed read becomes SOA_STATUS_NONE, which is neither on nor off, so Enabled returns false for
// it whichever way it was switching.
ScanOnAccessStatus MessageHandler::RetrieveSoaStatus()
{
    try {
        return m_backend->Status();
    } catch (const SendFailedException& e) {
        m_logger.error(Poco::format("Failed to retrieveSoaStatus due to %s", std::string(e.what())));
        return SOA_STATUS_NONE;
    }
}

std::shared_ptr<ISettings> MessageHandler::Group(unsigned int id)
{
    return m_settings ? m_settings->Setting(id) : nullptr;
}

ScanOnAccessStatus MessageHandler::RecordSoaStatus()
{
    // Read and written under one lock: the thread that switched protection and the one
    // that received the back end's new state both record, and a reading taken before the
    // newer state arrived must not be written after it.
    std::lock_guard<std::mutex> lock(m_statusRecordLock);
    // This may take a while with ControlClient, whose Status can start external commands; other
    // threads that want to record wait meanwhile.
    const ScanOnAccessStatus status = RetrieveSoaStatus();
    // Without a local settings group nothing is stored, but the caller still gets the status.
    if (auto local = Group(GroupId::CSCF))
        local->setInt32(MonitorSettingKeys.at(3), static_cast<int>(status));
    return status;
}

} // namespace VELTRA::RealTimeProtection
