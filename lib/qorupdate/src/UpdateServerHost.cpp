/*
 * Turns a region into the host names of update servers. Init() resolves the region's numbered
 * pools into addresses, and Create() hands them out one at a time, starting over from a reserve
 * copy when they run out. Without resolved addresses Create() names the first pool and leaves the
 * lookup to the connection. A marker file on the machine overrides all this with the test host.
 */
#include "qorupdate/UpdateServerHost.h"

#include "vlutil/SystemPath.h"

#include <Poco/Logger.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <stdexcept>

#ifndef VELTRA_UPDATE_HOST_PREFIX
// This and the two values below can be set by the build.
#define VELTRA_UPDATE_HOST_PREFIX "zizadedud"
#endif
#ifndef VELTRA_UPDATE_DOMAIN
#define VELTRA_UPDATE_DOMAIN "update.veltra.example"
#endif
#ifndef VELTRA_UPDATE_TEST_HOST
#define VELTRA_UPDATE_TEST_HOST "localhost"
#endif

namespace Veltra::ZizaDedud::UpdateServer::Service {

namespace {

// Texts by enumeration value.
const std::array<const char*, 14> RegionTexts = {"",      "europ", "norda", "sueda", "austr", "asjap", "aschi",
                                                 "asind", "asres", "afrin", "afriw", "afrio", "afrim", "afrik"};

// The marker is a small text file; anything longer is not a port.
constexpr std::size_t MaxMarkerBytes = 256;

} // namespace

const std::string UpdateServerHost::_defaultRegion = "europ";
// The bars on both ends let IsValidRegion() find whole names: "|euro|" is not contained, "|europ|"
// is.
const std::string UpdateServerHost::_regions = "|europ|norda|sueda|afrik|austr|asjap|aschi|asind|asres|afrin|afriw|afrio|afrim|";

UpdateServerHost::UpdateServerHost() : UpdateServerHost(Resolver()) {}

// An empty resolver selects the system's. The fixed seed holds only until Init() reseeds the
// generator.
UpdateServerHost::UpdateServerHost(Resolver resolver)
    : m_random(std::mt19937::default_seed), m_resolver(resolver ? std::move(resolver) : Resolver(&SystemResolver))
{
}

UpdateServerHost::UpdateServerHost(const std::string& region) : UpdateServerHost()
{
    Init(StringToRegion(region), false);
}

UpdateServerHost::UpdateServerHost(Region region) : UpdateServerHost()
{
    Init(region, false);
}

void UpdateServerHost::Init(const std::string& region, bool alternativePool)
{
    Init(StringToRegion(region), alternativePool);
}

// May be called again for another region, since it drops the earlier addresses first. RegionNone
// is replaced here, so pool names never carry an empty region.
void UpdateServerHost::Init(Region region, bool alternativePool)
{
    m_region = region == RegionNone ? RegionEurop : region;
    m_addresses.clear();
    m_reserve.clear();
    m_random.seed(static_cast<std::mt19937::result_type>(std::time(nullptr)));
    for (int number = 1; number <= MaxPools; ++number) {
        // GetIpv4() adds what it found before it reports whether the pool was full. A partly
        // filled pool thus still contributes its addresses but ends the search, as does a name
        // that does not resolve.
        if (!GetIpv4(m_addresses, CreateHost(m_region, alternativePool, number)))
            break;
    }
    // Create() uses up m_addresses, and this copy lets it begin again.
    m_reserve = m_addresses;
}

std::string UpdateServerHost::Create()
{
    if (auto test = TestServerHost())
        return *test;
    if (m_addresses.empty()) {
        if (m_reserve.empty())
            return CreateHost(m_region, false, 1);
        m_addresses = m_reserve;
    }
    std::size_t index = 0;
    // With three or more addresses the choice is random; with one or two left, the first is taken.
    if (m_addresses.size() >= 3)
        index = std::uniform_int_distribution<std::size_t>(0, m_addresses.size() - 1)(m_random);
    std::string address = m_addresses[index];
    m_addresses.erase(m_addresses.begin() + static_cast<std::ptrdiff_t>(index));
    std::replace(address.begin(), address.end(), '.', '-');
    // The address a.b.c.d is returned as "na-b-c-d." followed by the domain.
    return "n" + address + "." + Domain();
}

bool UpdateServerHost::GetIpv4(std::vector<std::string>& addresses, const std::string& host) const
{
    const std::vector<std::string> found = m_resolver(host);
    addresses.insert(addresses.end(), found.begin(), found.end());
    return found.size() == FullPoolSize;
}

// A failed lookup gives an empty list, not an exception. Only IPv4 is requested, as Create()
// builds its names from dotted addresses.
std::vector<std::string> UpdateServerHost::SystemResolver(const std::string& host)
{
    std::vector<std::string> result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return result;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        char text[1025];
        // NI_NUMERICHOST returns the address as text without a reverse lookup.
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof(text), nullptr, 0, NI_NUMERICHOST) == 0)
            result.emplace_back(text);
    }
    ::freeaddrinfo(list);
    return result;
}

// Region europ and number 2 give the prefix followed by "-europ-pool-2." and the domain.
std::string UpdateServerHost::CreateHost(Region region, bool alternativePool, int number)
{
    if (auto test = TestServerHost())
        return *test;
    return HostPrefix() + "-" + RegionToString(region) + (alternativePool ? "-alternative-pool-" : "-pool-") +
           std::to_string(number) + "." + Domain();
}

std::string UpdateServerHost::RegionToString(Region region)
{
    const int value = static_cast<int>(region);
    // An enumeration can hold a value outside the table, for instance after a cast, so the index
    // is checked before use.
    if (value < 0 || value >= static_cast<int>(RegionTexts.size()))
        throw std::out_of_range("update-server region " + std::to_string(value));
    return RegionTexts[static_cast<std::size_t>(value)];
}

UpdateServerHost::Region UpdateServerHost::StringToRegion(const std::string& text)
{
    // The position in RegionTexts is the enumeration value, so table and enumeration must keep the
    // same order. The search skips position 0, the empty text; no match gives RegionNone.
    for (std::size_t value = 1; value < RegionTexts.size(); ++value) {
        if (text == RegionTexts[value])
            return static_cast<Region>(value);
    }
    return RegionNone;
}

bool UpdateServerHost::IsValidRegion(const std::string& text)
{
    return !text.empty() && _regions.find("|" + text + "|") != std::string::npos;
}

std::string UpdateServerHost::HostPrefix() { return VELTRA_UPDATE_HOST_PREFIX; }
std::string UpdateServerHost::Domain() { return VELTRA_UPDATE_DOMAIN; }
std::string UpdateServerHost::TestHost() { return VELTRA_UPDATE_TEST_HOST; }

std::string UpdateServerHost::TestServerMarkerPath()
{
    return Veltra::SystemPath("/etc/veltra/UseTestServer");
}

// The marker is read on every call, so creating or removing it takes effect with the next host
// name. No marker gives no value; an empty one selects the test host's default port.
std::optional<std::string> UpdateServerHost::TestServerHost()
{
    std::ifstream marker(TestServerMarkerPath());
    if (!marker)
        return std::nullopt;
    std::string text(MaxMarkerBytes, '\0');
    marker.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to the bytes actually read, as trimming would not remove the zero bytes that fill the
    // rest.
    text.resize(static_cast<std::size_t>(marker.gcount()));
    Poco::trimInPlace(text);
    if (text.empty())
        return TestHost();
    unsigned port = 0;
    // Only a colon and digits are accepted: ":8443" is used, while "8443", ":0" and ":70000" lead
    // to the warning and the default port.
    if (text.size() > 1 && text[0] == ':' && text.find_first_not_of("0123456789", 1) == std::string::npos &&
        Poco::NumberParser::tryParseUnsigned(text.substr(1), port) && port > 0 && port <= 65535)
        return TestHost() + ":" + std::to_string(port);
    Poco::Logger::get("AUpdateBase")
        .warning("The test-server marker holds no \":<port>\"; using the test host's default port.");
    return TestHost();
}

} // namespace Veltra::ZizaDedud::UpdateServer::Service
