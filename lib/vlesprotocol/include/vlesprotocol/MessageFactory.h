#pragma once
// Makes an empty message of the class that belongs to a frame's type number.
#include "vlesprotocol/Message.h"

#include <memory>

namespace VELTRA::CommunicationProtocol {

class MessageFactory {
public:
    // A new, empty message for types 1 to 6; an empty pointer for any other number.
    static std::shared_ptr<Message> CreateMessage(Message::MessageType type);
};

} // namespace VELTRA::CommunicationProtocol
