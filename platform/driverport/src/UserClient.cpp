/*
 * Keeps at most one connection to the driver service and sends a record over it. A background
 * activity tries to find, open and initialise the service and ends at the first success; the
 * record goes out within that same attempt. The caller's thread and the finder share the path,
 * process type and connection under one recursive mutex, which a caller must not hold while it
 * waits for the finder to end.
 */
#include "driverport/UserClient.h"

#include <Poco/Exception.h>
#include <Poco/Process.h>

#include <cstring>

namespace VELTRA {

const char* const UserClient::ServiceClass = "xx_lunefold_driver_tsvane";

std::shared_ptr<IDriverPort> PlatformDriverPort()
{
    // Only macOS has the kernel extension; everywhere else the announcement is idle.
    return std::make_shared<NoDriverPort>();
}

OSLog::OSLog(const char* subsystem, const char* category)
    : m_logger(Poco::Logger::get(std::string(subsystem) + "." + category))
{
}

void OSLog::Log(Type type, const std::string& text) const
{
    switch (type) {
    case Error: m_logger.error(text); break;
    case Debug: m_logger.debug(text); break;
    default: m_logger.notice(text); break;
    }
}

// A null port falls back to the platform's. No search starts until StartDriverFinder runs.
UserClient::UserClient(std::shared_ptr<IDriverPort> port, long retryMilliseconds)
    : m_port(port ? std::move(port) : PlatformDriverPort())
    , m_retryMilliseconds(retryMilliseconds)
    , m_log("xx.veltra.VLScan", "Daemon")
    , m_finder(this, &UserClient::DriverFinderLoop)
{
}

UserClient::~UserClient()
{
    // The finder must end first: it uses this object's members and could otherwise open a new
    // connection after the close.
    StopDriverFinder();
    CloseDriver();
}

bool UserClient::connected()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_connection != 0;
}

void UserClient::NotifyKernelWhenReady(const std::string& socketPath, XX_VELTRA_PROCESS_TYPE type)
{
    {
        // The lock ends with this block. StopDriverFinder waits for the finder, which needs the
        // same lock in FindDriver, so still holding it there would deadlock.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_socketPath = socketPath;
        m_processType = type;
    }
    m_log.Log(OSLog::Debug, "Closing driver before starting a FindDriver task..");
    StopDriverFinder();
    CloseDriver();
    StartDriverFinder();
}

void UserClient::StartDriverFinder()
{
    StopDriverFinder();
    // A stop that came while the loop was not waiting leaves the event set; without the reset the
    // new loop's first wait would return at once and end the search.
    m_wake.reset();
    m_found = false;
    m_finder.start();
}

void UserClient::StopDriverFinder()
{
    if (!m_finder.isRunning())
        return;
    m_log.Log(OSLog::Debug, "Stopping kernel driver finder...");
    // The flag ends a loop that is about to try again, the event wakes one that is waiting out the
    // interval; wait then returns once the loop has left.
    m_finder.stop();
    m_wake.set();
    m_finder.wait();
}

void UserClient::CloseDriver()
{
    m_log.Log(OSLog::Debug, "Closing driver connection..");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_connection != 0) {
        m_port->Close(m_connection);
        m_connection = 0;
    }
}

void UserClient::DriverFinderLoop()
{
    while (!m_finder.isStopped()) {
        if (FindDriver()) {
            m_found = true;
            break;
        }
        // True means a stop was signalled; false means the interval passed and the search goes on.
        if (m_wake.tryWait(m_retryMilliseconds))
            break;
    }
    m_log.Log(OSLog::Default, std::string("FindDriverTask ended, driver found: ") + (m_found ? "1" : "0"));
}

bool UserClient::FindDriver()
{
    // Held through the whole attempt, so no other thread can use or close a connection that is not
    // initialised yet. SendProcessInfoToKernel locks again on this thread, which is why the mutex
    // is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_connection != 0) {
        m_log.Log(OSLog::Debug, "driver handle already present.");
        return true;
    }
    m_log.Log(OSLog::Debug, std::string("Trying ") + ServiceClass);
    const uint32_t service = m_port->FindService(ServiceClass);
    m_log.Log(OSLog::Debug, " FindDriver service " + std::to_string(service));
    if (service == 0) {
        m_log.Log(OSLog::Error, " no service available.. 0");
        return false;
    }
    uint32_t connection = 0;
    const int opened = m_port->Open(service, connection);
    if (opened == IDriverPort::Unsupported || opened != IDriverPort::Success) {
        m_log.Log(OSLog::Error, "kIOReturnUnsupported");
        return false;
    }
    m_connection = connection;
    const int result = m_port->CallScalarMethod(m_connection, 0);
    m_log.Log(OSLog::Error, "kern_result & connection;-->\n" + std::to_string(result) + ":" + std::to_string(m_connection));
    if (result != IDriverPort::Success) {
        m_log.Log(OSLog::Error, "KIO connection initialization failed.");
        // Closed again, so the next attempt starts over instead of taking the
        // half-opened connection for a working one.
        m_port->Close(m_connection);
        m_connection = 0;
        return false;
    }
    m_log.Log(OSLog::Error, "_initialized set to true \n");
    SendProcessInfoToKernel();
    return true;
}

std::array<unsigned char, UserClient::RecordSize> UserClient::ProcessInformationStruct()
{
    // Layout in native byte order: process id at 0, process type at 4, the constant 1 at 8, path
    // from 12. The record starts zeroed, so a path of 300 characters, cut to 255, fills bytes 12
    // to 266 and byte 267 stays as its terminator.
    std::array<unsigned char, RecordSize> record{};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const int32_t pid = static_cast<int32_t>(Poco::Process::id());
    const int32_t constant = 1;
    std::memcpy(record.data(), &pid, 4);
    std::memcpy(record.data() + 4, &m_processType, 4);
    std::memcpy(record.data() + 8, &constant, 4);
    std::string path = m_socketPath;
    if (path.size() > MaxPathLength) {
        m_log.Log(OSLog::Error, "Socket path is too long to be sent to the kext, truncating to 255 characters.");
        path.resize(MaxPathLength);
    }
    std::memcpy(record.data() + 12, path.data(), path.size());
    return record;
}

bool UserClient::SendProcessInfoToKernel()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_connection == 0) {
        m_log.Log(OSLog::Default, "SendProcessInfoToKernel : driver not initialized, cannot send messages to kern");
        return false;
    }
    const auto record = ProcessInformationStruct();
    const int result = m_port->CallStructMethod(m_connection, 1, record.data(), record.size());
    if (result == IDriverPort::Success)
        return true;
    m_log.Log(OSLog::Debug, "SendProcessInfoToKernel : could not execute request, kernel returned error code: " +
                                std::to_string(result));
    return false;
}

} // namespace VELTRA
