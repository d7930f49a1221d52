#pragma once
// Type 3, on-access daemon to client daemon: the protection state, {"Status":3}.
#include "vlesprotocol/JsonMessage.h"

namespace VELTRA::CommunicationProtocol::RealTimeProtection {

class CurrentStatus : public JsonMessage {
public:
    enum RTPStatus : unsigned {
        NO_STATUS = 0,     // no state reported
        NOT_PERMITTED = 1, // the on-access client may not be created (missing permission)
        STOPPED = 2,       // switched off, or failed for another reason
        RUNNING = 3,       // protection runs
    };

    CurrentStatus();
    // Stored as an unsigned number.
    void Status(RTPStatus status);
    // NO_STATUS for any stored value above RUNNING.
    RTPStatus Status();

private:
    const std::string m_statusKey;
};

} // namespace VELTRA::CommunicationProtocol::RealTimeProtection
