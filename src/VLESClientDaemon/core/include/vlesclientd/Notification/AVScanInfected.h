#pragma once
// A scan found something: the file, the scan server's answer line and the user whose
// process touched the file. The control socket server reports it to the client daemon.
#include <Poco/Notification.h>

#include <cstdint>
#include <string>

namespace Veltra {
namespace Notification {

class AVScanInfected : public Poco::Notification {
public:
    AVScanInfected(std::string fileName, std::string response, uint32_t userId)
        : m_fileName(std::move(fileName)), m_response(std::move(response)), m_userId(userId)
    {
    }
    std::string name() const override { return "AVScanInfected"; }
    std::string FileName() const { return m_fileName; }
    std::string Response() const { return m_response; }
    uint32_t UserID() const { return m_userId; }

private:
    std::string m_fileName;
    std::string m_response;
    uint32_t m_userId;
};

} // namespace Notification
} // namespace Veltra
