/*
 * Gathers this host's names from the system configuration and then the resolver into one list, and
 * removes repeats at the end.
 */
#include "b2bconnect/ComputerNames.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/HostEntry.h>
#include <Poco/Util/SystemConfiguration.h>

namespace VELTRA {

std::vector<std::string> getComputerNames()
{
    std::vector<std::string> names;
    try {
        Poco::AutoPtr<Poco::Util::SystemConfiguration> system(new Poco::Util::SystemConfiguration);
        // Added before the resolver is asked, so a lookup that throws still leaves this entry.
        names.push_back(system->getString("system.nodeName", ""));
        const Poco::Net::HostEntry entry = Poco::Net::DNS::thisHost();
        names.push_back(entry.name());
        for (const auto& alias : entry.aliases())
            names.push_back(alias);
    } catch (...) {
        // The names collected so far.
    }
    names.erase(uniquify(names.begin(), names.end()), names.end());
    return names;
}

} // namespace VELTRA
