#pragma once
// Type 6, client daemon to on-access daemon: drop the cache of files found clean (new
// signatures were installed); body {}.
#include "vlesprotocol/JsonMessage.h"

namespace VELTRA::CommunicationProtocol::RealTimeProtection {

class ClearCacheMessage : public JsonMessage {
public:
    ClearCacheMessage();
};

} // namespace VELTRA::CommunicationProtocol::RealTimeProtection
