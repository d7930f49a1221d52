#pragma once
// One open authorisation of a regular file, handed from the event queue to the scan
// queue of authorisations.
#include <Poco/Notification.h>

#include <memory>
#include <string>

namespace Veltra {
namespace EndpointSecurityClient {
class MessageWrapper;
}

namespace Notification {

class AVScanAuthenticationEvent : public Poco::Notification {
public:
    explicit AVScanAuthenticationEvent(std::shared_ptr<EndpointSecurityClient::MessageWrapper> wrapper)
        : m_wrapper(std::move(wrapper))
    {
    }
    std::string name() const override { return "AVScanAuthenticationEvent"; }
    std::shared_ptr<EndpointSecurityClient::MessageWrapper> MessageWrapperPointer() const { return m_wrapper; }

private:
    std::shared_ptr<EndpointSecurityClient::MessageWrapper> m_wrapper;
};

} // namespace Notification
} // namespace Veltra
