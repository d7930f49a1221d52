#pragma once
// Reads the management agent's connection file ("/etc/veltra/hqs.cfg", a properties file)
// once, for the management-server client. Never writes it. Without the file every value
// is empty but the client type (3) and the host name (this machine's DNS name).
#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <cstdint>
#include <string>

class UpdateConfigHolder {
public:
    static constexpr std::uint32_t DefaultClientType = 3;

    // A file that exists but cannot be read throws the file library's exception.
    explicit UpdateConfigHolder(const std::string& path);

    std::string HqsToken() const;       // "Token"
    std::string HqsAccessKey() const;   // "AccessKey"
    std::string HqsMachineGuid() const; // "MachineGUID"
    // "ClientType"; a value that is no unsigned number throws Poco::SyntaxException.
    std::uint32_t ClientType() const;
    std::string HostName() const;       // "Hostname"
    std::string HqsPackageId() const;   // "HQSPackageID"
    std::string HqsAddress() const;     // "MainHQS"

private:
    std::string value(const std::string& key) const;

    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> m_config;
};
