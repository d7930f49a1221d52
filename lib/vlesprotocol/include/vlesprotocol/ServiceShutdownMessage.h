#pragma once
// Type 5, on-access daemon to client daemon: the on-access daemon is stopping; body {}.
#include "vlesprotocol/JsonMessage.h"

namespace VELTRA::CommunicationProtocol::RealTimeProtection {

class ServiceShutdownMessage : public JsonMessage {
public:
    ServiceShutdownMessage();
};

} // namespace VELTRA::CommunicationProtocol::RealTimeProtection
