#pragma once
// Notices a restart of the machine for the disable until the next system start: the
// kernel's boot time is stored as "lastReboot" (ISO 8601, UTC) in the daemon's
// configuration file when such a disable is first seen, and a later, different boot time
// means the machine has restarted since. Saving reads the file again and replaces it
// atomically, so keys that others changed meanwhile are kept and no reader ever sees a
// half-written file.
#include "boottime/BootTimeSource.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <memory>
#include <mutex>
#include <string>

namespace VELTRA::RealTimeProtection {

class BootTimeHelper {
public:
    static constexpr const char* LastRebootKey = "lastReboot";

    // Loads the configuration; a failure to load passes to the caller.
    explicit BootTimeHelper(std::string configPath,
                            std::shared_ptr<IBootTimeSource> source = PlatformBootTimeSource());

    // The kernel's boot time as "%Y-%m-%dT%H:%M:%SZ" (UTC); that of -1 s when unknown.
    std::string SystemBootTime();
    // Seconds since 1970; -1 when unknown.
    long SystemBootTimeSecond();
    // Stores the current boot time when none is stored; true exactly when a stored boot
    // time differs from the current one.
    bool SystemRebooted();
    // Forgets the stored boot time.
    void ClearLastRebootTime();

private:
    // Writes `value` under "lastReboot" into the file as it is now; false on failure.
    bool Save(const std::string& value);

    const std::string m_configPath;
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> m_config;
    std::shared_ptr<IBootTimeSource> m_source;
    std::mutex m_mutex;
    Poco::Logger& m_logger;
};

} // namespace VELTRA::RealTimeProtection
