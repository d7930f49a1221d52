#pragma once
// A trusted process: its team id and its code-signing id (an empty value is not checked).
#include <string>

namespace Veltra {
namespace EndpointSecurityClient {

class ExcludeEntry {
public:
    std::string TeamID() const { return m_teamId; }
    std::string CodeSigningID() const { return m_codeSigningId; }
    void TeamID(const std::string& value) { m_teamId = value; }
    void CodeSigningID(const std::string& value) { m_codeSigningId = value; }

private:
    std::string m_teamId;
    std::string m_codeSigningId;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
