#pragma once
// The machine's network identity as the machine information reports it: the IPv4 address
// and subnet mask of the interface through which the agent reaches the management server,
// that interface's IPv6 address (without its scope) and hardware address.
//
// Only Ethernet interfaces with an address whose adapter name contains "en" are examined,
// in ascending interface index. An interface is chosen by its IPv4 address: the agent's own
// address on its server connection, or, with no connection yet, the first one found. The
// walk of an interface stops at an IPv4 address that is not the agent's; the IPv6 and
// hardware addresses seen before stay until a later interface replaces them.
#include <Poco/Net/IPAddress.h>

#include <string>
#include <vector>

namespace B2B {

struct InterfaceFacts {
    struct Address {
        Poco::Net::IPAddress address;
        Poco::Net::IPAddress mask;
    };
    std::string adapterName;
    bool ethernet = false;
    std::vector<Address> addresses;
    std::vector<unsigned char> hardwareAddress;
};

struct NetworkIdentity {
    std::string ipv4;
    std::string subnetMask;
    std::string ipv6;
    std::string mac;
};

NetworkIdentity ChooseNetworkIdentity(const std::vector<InterfaceFacts>& interfaces, const std::string& clientAddress);
// The interfaces that are up and have an address, in ascending index. Throws the network
// library's exceptions.
std::vector<InterfaceFacts> LocalInterfaces();
// Each byte as two upper-case hexadecimal digits, joined by "-" ("0A-1B-2C-3D-4E-5F").
std::string HardwareAddressText(const std::vector<unsigned char>& address);

} // namespace B2B
