#include "vlavcommon/HeldProfile.h"

#include "vlavcommon/AProfile.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

namespace VELTRA {

namespace {

const std::string Created = "OK\n";
const std::string Refused = "ERROR";

} // namespace

HeldProfile::HeldProfile(AVClientSocket& client, std::string name) : m_client(client), m_name(std::move(name)) {}

bool HeldProfile::Accepted(const std::string& reply)
{
    if (reply.empty())
        return false;
    for (std::string::size_type start = 0; start < reply.size();) {
        if (reply.compare(start, Refused.size(), Refused) == 0)
            return false;
        const auto end = reply.find('\n', start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

std::optional<unsigned> HeldProfile::Holder()
{
    // Only root sets the creator key, and only a profile a peer other than root created
    // carries it; a request naming a profile the server does not have is refused.
    const std::string value = m_client.getValue(AProfile::CreatorKey, m_name);
    if (value == AProfile::KeyNotFound)
        return 0u;
    unsigned uid = 0;
    if (Poco::NumberParser::tryParseUnsigned(value, uid))
        return uid;
    return std::nullopt;
}

bool HeldProfile::Take(Renewal renewal)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::string reply = m_client.newprofile(m_name);
        if (reply.compare(0, Created.size(), Created) == 0)
            return true;
        if (reply.empty()) {
            m_reason = "the scan server did not answer";
            return false;
        }
        if (renewal == Renewal::KeepRoots) {
            const auto holder = Holder();
            if (holder && *holder == 0)
                return true;
        }
        // Whoever holds the name (another peer, or root's profile of an earlier use) gives
        // it up; the answer does not matter, the next creation tells.
        m_client.deleteprofile(m_name);
    }
    m_reason = "another peer keeps taking its name, or the scan server refuses the name";
    return false;
}

bool HeldProfile::Make(Renewal renewal, const std::map<std::string, std::string>& options, uid_t holder)
{
    m_reason.clear();
    if (!Take(renewal))
        return false;
    // A key without a value cannot be set: it is one the profile must not have a value of
    // its own for (a profile kept from an earlier use may still hold one).
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> cleared;
    for (const auto& [key, value] : options)
        (value.empty() ? cleared : values).emplace(key, value);
    if (!values.empty() && !Accepted(m_client.setValue(values, m_name))) {
        m_reason = "the scan server refused its options";
        return false;
    }
    if (!cleared.empty()) {
        // No line at all: none of the keys had a value to remove.
        const std::string reply = m_client.unsetValue(cleared, m_name);
        if (!reply.empty() && !Accepted(reply)) {
            m_reason = "the scan server refused its options";
            return false;
        }
    }
    if (holder != 0 && !Accepted(m_client.setValue(AProfile::CreatorKey, std::to_string(holder), m_name))) {
        m_reason = Poco::format("the scan server would not hand it to user %u", static_cast<unsigned>(holder));
        return false;
    }
    return true;
}

} // namespace VELTRA
