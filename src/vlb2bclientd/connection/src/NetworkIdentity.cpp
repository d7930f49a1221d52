/*
 * Finds the IPv4, IPv6 and hardware address under which this machine is reported.
 * LocalInterfaces() copies what Poco knows about the interfaces into plain records, and
 * ChooseNetworkIdentity() decides on those records alone, so it can be run with made-up ones. The
 * bytes of the hardware address become text on the way.
 */
#include "vlb2bclientd/NetworkIdentity.h"

#include <Poco/Net/NetworkInterface.h>

#include <cstdio>

namespace B2B {

std::string HardwareAddressText(const std::vector<unsigned char>& address)
{
    std::string text;
    for (unsigned char byte : address) {
        char pair[3];
        // Two digits and the terminator fill the three characters; the bytes 0, 10 and 255 end up
        // as "00-0A-FF".
        std::snprintf(pair, sizeof pair, "%02X", byte);
        if (!text.empty())
            text += '-';
        text += pair;
    }
    return text;
}

NetworkIdentity ChooseNetworkIdentity(const std::vector<InterfaceFacts>& interfaces, const std::string& clientAddress)
{
    NetworkIdentity identity;
    for (const auto& facts : interfaces) {
        // "enp3s0" passes the name test, "eth0" does not.
        if (!facts.ethernet || facts.addresses.empty() || facts.adapterName.size() < 2 ||
            facts.adapterName.find("en") == std::string::npos)
            continue;
        bool chosen = false;
        for (const auto& entry : facts.addresses) {
            if (entry.address.family() == Poco::Net::IPAddress::IPv4) {
                const std::string text = entry.address.toString();
                // Without a client address any IPv4 address is accepted. With one, the first that
                // differs ends the look at this interface.
                if (!clientAddress.empty() && clientAddress != text)
                    break;
                identity.ipv4 = text;
                identity.subnetMask = entry.mask.toString();
                chosen = true;
            } else {
                const std::string text = entry.address.toString();
                // Cuts off the scope: "fe80::1%enp3s0" becomes "fe80::1". Without a '%' the whole
                // text is kept.
                identity.ipv6 = text.substr(0, text.find('%'));
            }
            identity.mac = HardwareAddressText(facts.hardwareAddress);
        }
        // Only an accepted IPv4 address ends the search.
        if (chosen)
            break;
    }
    return identity;
}

std::vector<InterfaceFacts> LocalInterfaces()
{
    std::vector<InterfaceFacts> result;
    // The two flags limit the map to interfaces that have an IP address and are up.
    for (const auto& [index, entry] : Poco::Net::NetworkInterface::map(true, true)) {
        (void)index;
        InterfaceFacts facts;
        facts.adapterName = entry.adapterName();
        facts.ethernet = entry.type() == Poco::Net::NetworkInterface::NI_TYPE_ETHERNET_CSMACD;
        for (const auto& address : entry.addressList())
            facts.addresses.push_back({address.get<Poco::Net::NetworkInterface::IP_ADDRESS>(),
                                       address.get<Poco::Net::NetworkInterface::SUBNET_MASK>()});
        facts.hardwareAddress = entry.macAddress();
        result.push_back(std::move(facts));
    }
    return result;
}

} // namespace B2B
