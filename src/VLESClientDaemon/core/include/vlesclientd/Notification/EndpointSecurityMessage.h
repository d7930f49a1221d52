#pragma once
// A file event the dispatcher selected for scanning: an owning copy of the platform's
// message, which outlives its delivery.
#include <Poco/Notification.h>

#include <memory>
#include <string>

namespace VELTRA {
namespace EndpointSecurity {
class Message;
}
} // namespace VELTRA

namespace Veltra {
namespace Notification {

class EndpointSecurityMessage : public Poco::Notification {
public:
    explicit EndpointSecurityMessage(std::shared_ptr<VELTRA::EndpointSecurity::Message> message)
        : m_message(std::move(message))
    {
    }
    std::string name() const override { return "EndpointSecurityMessage"; }
    std::shared_ptr<VELTRA::EndpointSecurity::Message> Message() const { return m_message; }

private:
    std::shared_ptr<VELTRA::EndpointSecurity::Message> m_message;
};

} // namespace Notification
} // namespace Veltra
