#pragma once
// Which update server a session talks to. The servers of a region sit behind numbered DNS
// pools ("<prefix>-<region>-pool-<n>.<domain>"); Init gathers the IPv4 addresses of the
// region's pools and Create hands them out one at a time, spelled as host names of the
// update domain ("n" + the address with "-" for "." + "." + domain), so that successive
// connection attempts land on different servers.
//
// The marker file "/etc/veltra/UseTestServer" below the installation root sends every
// session to the test update server instead: CreateHost and Create then name the test
// host. The marker may hold ":<port>" for a test server on another port than 443.
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Veltra::ZizaDedud::UpdateServer::Service {

class UpdateServerHost {
public:
    enum Region {
        RegionNone = 0,
        RegionEurop = 1,
        RegionNorda = 2,
        RegionSueda = 3,
        RegionAustr = 4,
        RegionAsjap = 5,
        RegionAschi = 6,
        RegionAsind = 7,
        RegionAsres = 8,
        RegionAfrin = 9,
        RegionAfriw = 10,
        RegionAfrio = 11,
        RegionAfrim = 12,
        RegionAfrik = 13,
    };

    // The IPv4 addresses (dotted text) of a host name; empty when it does not resolve.
    using Resolver = std::function<std::vector<std::string>(const std::string& host)>;

    static const std::string _defaultRegion; // "europ"
    static const std::string _regions;       // every region text enclosed in "|"
    // A pool is followed by the next one only while it holds exactly this many addresses.
    static constexpr std::size_t FullPoolSize = 25;
    static constexpr int MaxPools = 129;

    // Region "europ", no addresses; no name resolution. A resolver other than the
    // system's (getaddrinfo, IPv4) serves tests.
    UpdateServerHost();
    explicit UpdateServerHost(Resolver resolver);
    explicit UpdateServerHost(const std::string& region);
    explicit UpdateServerHost(Region region);

    void Init(Region region, bool alternativePool);
    void Init(const std::string& region, bool alternativePool);
    // The host for the next connection attempt.
    std::string Create();
    // Appends the host's addresses; true when exactly FullPoolSize were appended.
    bool GetIpv4(std::vector<std::string>& addresses, const std::string& host) const;

    Region region() const { return m_region; }

    static std::string CreateHost(Region region, bool alternativePool, int number);
    static std::string RegionToString(Region region); // std::out_of_range outside 0..13
    static Region StringToRegion(const std::string& text);
    static bool IsValidRegion(const std::string& text);

    // Deployment values: the pool names' prefix, the update domain and the test host.
    static std::string HostPrefix();
    static std::string Domain();
    static std::string TestHost();
    // The test host (with ":<port>" when the marker names one) while the marker file
    // exists; nothing otherwise.
    static std::optional<std::string> TestServerHost();
    static std::string TestServerMarkerPath();

    static std::vector<std::string> SystemResolver(const std::string& host);

private:
    std::vector<std::string> m_addresses;
    std::vector<std::string> m_reserve;
    Region m_region = RegionEurop;
    std::mt19937 m_random;
    Resolver m_resolver;
};

} // namespace Veltra::ZizaDedud::UpdateServer::Service
