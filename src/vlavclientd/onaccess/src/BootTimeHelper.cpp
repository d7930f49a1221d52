#include "vlavclientd/onaccess/BootTimeHelper.h"

#include "vlavclientintf/FileSetting.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/Timestamp.h>

#include <sstream>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace VELTRA::RealTimeProtection {

namespace {

// The configuration in the file; throws when the file cannot be read whole. Read with
// plain calls first: the properties parser given a stream that fails (a folder at the
// path) would never reach its end.
Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> Load(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Poco::OpenFileException(path);
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            throw Poco::ReadFileException(path);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::istringstream in(content);
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config(new Poco::Util::PropertyFileConfiguration);
    config->load(in);
    return config;
}

} // namespace

BootTimeHelper::BootTimeHelper(std::string configPath, std::shared_ptr<IBootTimeSource> source)
    : m_configPath(std::move(configPath)),
      m_config(Load(m_configPath)),
      m_source(source ? std::move(source) : PlatformBootTimeSource()),
      m_logger(Poco::Logger::get("OnAccess-MacOS.SystemUtilities"))
{
}

long BootTimeHelper::SystemBootTimeSecond() { return m_source->BootTimeSeconds(); }

std::string BootTimeHelper::SystemBootTime()
{
    const Poco::Timestamp boot = Poco::Timestamp::fromEpochTime(static_cast<std::time_t>(SystemBootTimeSecond()));
    return Poco::DateTimeFormatter::format(boot, "%Y-%m-%dT%H:%M:%S%z");
}

bool BootTimeHelper::Save(const std::string& value)
{
    // The file as it is now, so that keys others changed since this helper loaded it
    // survive; written to a temporary file and renamed over the old one.
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> current = Load(m_configPath);
    current->setString(LastRebootKey, value);
    std::ostringstream text;
    current->save(text);
    return WriteFileAtomically(m_configPath, text.str());
}

bool BootTimeHelper::SystemRebooted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_config) {
        m_logger.error("avClientConfiguration is nullptr");
        return false;
    }
    const std::string current = SystemBootTime();
    const std::string stored = m_config->getString(LastRebootKey, "");
    if (stored.empty() && !current.empty()) {
        m_config->setString(LastRebootKey, current);
        try {
            if (!Save(current))
                throw Poco::WriteFileException(m_configPath);
        } catch (const Poco::Exception& e) {
            m_logger.error(
                Poco::format("Failed to save lastReboot time %s into %s: %s", current, m_configPath, e.displayText()));
        }
    }
    return !stored.empty() && !current.empty() && stored != current;
}

void BootTimeHelper::ClearLastRebootTime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_config || m_config->getString(LastRebootKey, "").empty())
        return;
    m_config->setString(LastRebootKey, "");
    try {
        if (!Save(""))
            throw Poco::WriteFileException(m_configPath);
    } catch (const Poco::Exception&) {
        m_logger.error(Poco::format("Failed to clear lastBoot time in %s", m_configPath));
    }
}

} // namespace VELTRA::RealTimeProtection
