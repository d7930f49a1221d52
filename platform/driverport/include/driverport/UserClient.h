#pragma once
// Announces the scan server to the file-system kernel extension: looks for the
// extension's service in the background, retrying every two seconds, opens a
// connection and sends one record with the process id, process kind and socket path.
#include "driverport/DriverPort.h"

#include <Poco/Activity.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

using XX_VELTRA_PROCESS_TYPE = int32_t;

// The system log of one subsystem and category (here: the program's logger).
class OSLog {
public:
    enum Type { Default = 0, Debug = 2, Error = 16 };
    OSLog(const char* subsystem, const char* category);
    void Log(Type type, const std::string& text) const;

private:
    Poco::Logger& m_logger;
};

class UserClient {
public:
    static constexpr long RetryMilliseconds = 2000;
    static constexpr size_t RecordSize = 268;
    static constexpr size_t MaxPathLength = 255;
    static const char* const ServiceClass; // "xx_lunefold_driver_tsvane"

    explicit UserClient(std::shared_ptr<IDriverPort> port = PlatformDriverPort(),
                        long retryMilliseconds = RetryMilliseconds);
    virtual ~UserClient();
    UserClient(const UserClient&) = delete;
    UserClient& operator=(const UserClient&) = delete;

    // Returns at once; the announcement happens on the finder's thread.
    void NotifyKernelWhenReady(const std::string& socketPath, XX_VELTRA_PROCESS_TYPE type);
    void StartDriverFinder();
    void StopDriverFinder();
    void CloseDriver();
    bool FindDriver();
    bool SendProcessInfoToKernel();
    std::array<unsigned char, RecordSize> ProcessInformationStruct();

    bool found() const { return m_found; }
    bool connected();

private:
    void DriverFinderLoop();

    std::shared_ptr<IDriverPort> m_port;
    long m_retryMilliseconds;
    std::string m_socketPath;
    XX_VELTRA_PROCESS_TYPE m_processType = 1000;
    OSLog m_log;
    std::recursive_mutex m_lock;
    uint32_t m_connection = 0;
    std::atomic<bool> m_found{false};
    Poco::Activity<UserClient> m_finder;
    Poco::Event m_wake{Poco::Event::EVENT_AUTORESET};
};

} // namespace VELTRA
