#pragma once
// Type 1, client daemon to on-access daemon: the paths the on-access daemon must not scan,
// {"ExcludePath":["/dev","/private/var/db"]}. The array is written in ascending order
// without duplicates; an empty set clears the receiver's list. Paths are bytes: when one
// is not UTF-8, "ExcludePathBase64" carries every path byte for byte beside the array of
// their shown forms (JsonMessage::SetBytesArrayValue), and a reader takes that one.
#include "vlesprotocol/JsonMessage.h"

namespace VELTRA::CommunicationProtocol::RealTimeProtection {

class ExcludePathMessage : public JsonMessage {
public:
    ExcludePathMessage();
    void ExcludePaths(const std::set<std::string>& paths);
    std::set<std::string> ExcludePaths();

private:
    const std::string m_excludePathKey;
};

} // namespace VELTRA::CommunicationProtocol::RealTimeProtection
