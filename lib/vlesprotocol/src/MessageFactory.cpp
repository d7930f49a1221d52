/*
 * Picks the message class for a type number and returns a new object without members, ready to be
 * filled by Deserialize or the setters.
 */
#include "vlesprotocol/MessageFactory.h"

#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"

namespace VELTRA::CommunicationProtocol {

std::shared_ptr<Message> MessageFactory::CreateMessage(Message::MessageType type)
{
    using namespace RealTimeProtection;
    switch (type) {
    case Message::EXCLUDE_PATH:
        return std::make_shared<ExcludePathMessage>();
    case Message::CHANGE_STATUS:
        return std::make_shared<ChangeStatus>();
    case Message::CURRENT_STATUS:
        return std::make_shared<CurrentStatus>();
    case Message::REPORT:
        return std::make_shared<ReportMessage>();
    case Message::SERVICE_SHUTDOWN:
        return std::make_shared<ServiceShutdownMessage>();
    case Message::CLEAR_CACHE:
        return std::make_shared<ClearCacheMessage>();
    }
    // Reached by a number outside the enumeration that was cast to MessageType, as one from a
    // frame may be; callers have to test the pointer before using it.
    return {};
}

} // namespace VELTRA::CommunicationProtocol
