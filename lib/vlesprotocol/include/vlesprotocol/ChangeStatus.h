#pragma once
// Type 2, client daemon to on-access daemon: the user's choice to switch on-access
// scanning on or off, {"Enabled":true}.
#include "vlesprotocol/JsonMessage.h"

namespace VELTRA::CommunicationProtocol::RealTimeProtection {

class ChangeStatus : public JsonMessage {
public:
    ChangeStatus();
    void Enabled(bool enabled);
    bool Enabled();

private:
    const std::string m_enabledKey;
};

} // namespace VELTRA::CommunicationProtocol::RealTimeProtection
