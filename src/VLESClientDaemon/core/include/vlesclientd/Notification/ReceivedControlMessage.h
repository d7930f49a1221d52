#pragma once
// A frame the client daemon sent on the control connection. The frame is not copied: it
// belongs to the poster and lives only while the notification is being delivered, so an
// observer that keeps it copies it then.
#include <Poco/Notification.h>

namespace VELTRA {
namespace CommunicationProtocol {
class MessageFrame;
}
} // namespace VELTRA

namespace Veltra {
namespace Notification {

class ReceivedControlMessage : public Poco::Notification {
public:
    explicit ReceivedControlMessage(const VELTRA::CommunicationProtocol::MessageFrame& frame) : m_frame(frame) {}
    const VELTRA::CommunicationProtocol::MessageFrame& Message() const { return m_frame; }

private:
    const VELTRA::CommunicationProtocol::MessageFrame& m_frame;
};

} // namespace Notification
} // namespace Veltra
