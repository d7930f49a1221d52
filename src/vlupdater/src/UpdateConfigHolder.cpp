/*
 * Reads connection settings from a property file and supplies defaults where the file or a key is
 * missing. A missing file leaves m_config null, which each getter handles.
 */
#include "vlupdater/UpdateConfigHolder.h"

#include <Poco/File.h>
#include <Poco/Net/DNS.h>

UpdateConfigHolder::UpdateConfigHolder(const std::string& path)
{
    if (Poco::File(path).exists())
        m_config = new Poco::Util::PropertyFileConfiguration(path);
}

// Raw strings are read so that a "${...}" in a value is returned as written and not expanded.
std::string UpdateConfigHolder::value(const std::string& key) const
{
    return m_config ? m_config->getRawString(key, "") : std::string();
}

std::string UpdateConfigHolder::HqsToken() const { return value("Token"); }
std::string UpdateConfigHolder::HqsAccessKey() const { return value("AccessKey"); }
std::string UpdateConfigHolder::HqsMachineGuid() const { return value("MachineGUID"); }
std::string UpdateConfigHolder::HqsPackageId() const { return value("HQSPackageID"); }
std::string UpdateConfigHolder::HqsAddress() const { return value("MainHQS"); }

std::uint32_t UpdateConfigHolder::ClientType() const
{
    return m_config ? m_config->getUInt("ClientType", DefaultClientType) : DefaultClientType;
}

// The system's host name stands in only when there is no file; a file without "Hostname" gives an
// empty string.
std::string UpdateConfigHolder::HostName() const
{
    return m_config ? m_config->getRawString("Hostname", "") : Poco::Net::DNS::hostName();
}
