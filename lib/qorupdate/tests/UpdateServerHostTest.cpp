// Region texts, pool enumeration and host hand-out with a scripted resolver, the test
// server marker, and the service addresses.
#include "qorupdate/UpdateServerHost.h"
#include "qorupdate/UpdateServerUri.h"

#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace {

using Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost;
using Veltra::ZizaDedud::UpdateServer::Service::UpdateServerUri;

// Answers pool names with the given number of addresses each and records the questions.
struct Pools {
    // A pool name missing here answers with no addresses, which a test can use as the end of the
    // enumeration.
    std::map<std::string, int> sizes;
    std::vector<std::string> asked;
    // The returned function keeps a pointer to this object, so a Pools must outlive the host it is
    // given to and must not be moved meanwhile.
    UpdateServerHost::Resolver resolver()
    {
        return [this](const std::string& host) {
            // Recorded before the addresses are built, so asked.size() below is already the number
            // of the current question, starting at 1.
            asked.push_back(host);
            std::vector<std::string> addresses;
            // The count is checked first because sizes[host] alone would add an entry for every
            // unknown name.
            const int count = sizes.count(host) ? sizes[host] : 0;
            for (int i = 0; i < count; ++i)
                addresses.push_back("10." + std::to_string(asked.size()) + ".0." + std::to_string(i));
            return addresses;
        };
    }
};

// Builds the expected name the way the host should: pool("europ", 1, true) is the prefix, then
// "-europ-alternative-pool-1.", then the domain.
std::string pool(const std::string& region, int number, bool alternative = false)
{
    return UpdateServerHost::HostPrefix() + "-" + region + (alternative ? "-alternative-pool-" : "-pool-") +
           std::to_string(number) + "." + UpdateServerHost::Domain();
}

class UpdateServerHostTest : public ::testing::Test {
protected:
    VeltraTesting::TempRoot root; // no marker unless a test writes one
};

TEST_F(UpdateServerHostTest, RegionTexts)
{
    EXPECT_EQ(UpdateServerHost::StringToRegion("afrik"), UpdateServerHost::RegionAfrik);
    // The match is case-sensitive, and an unknown text gives RegionNone instead of an exception.
    EXPECT_EQ(UpdateServerHost::StringToRegion("EUROP"), UpdateServerHost::RegionNone);
    EXPECT_EQ(UpdateServerHost::StringToRegion(""), UpdateServerHost::RegionNone);
    EXPECT_EQ(UpdateServerHost::RegionToString(UpdateServerHost::RegionAfrik), "afrik");
    EXPECT_EQ(UpdateServerHost::RegionToString(UpdateServerHost::RegionNone), "");
    // 14 is one past the last region, 13. RegionNone has the empty text, but a value outside the
    // enumeration throws.
    EXPECT_THROW(UpdateServerHost::RegionToString(static_cast<UpdateServerHost::Region>(14)), std::out_of_range);
    EXPECT_FALSE(UpdateServerHost::IsValidRegion(""));
    EXPECT_TRUE(UpdateServerHost::IsValidRegion("afrik"));
    // Two names joined by a bar pass as well, so a true answer does not promise that the text is
    // one single region.
    EXPECT_TRUE(UpdateServerHost::IsValidRegion("europ|norda"));
    EXPECT_FALSE(UpdateServerHost::IsValidRegion("Europ"));
    EXPECT_EQ(UpdateServerHost::_regions.size(), 79u);
    // Each region must survive the way to text and back, and its text must count as valid; a
    // region added without its text would break one of the two.
    for (int value = 1; value <= 13; ++value) {
        const auto region = static_cast<UpdateServerHost::Region>(value);
        EXPECT_TRUE(UpdateServerHost::IsValidRegion(UpdateServerHost::RegionToString(region)));
        EXPECT_EQ(UpdateServerHost::StringToRegion(UpdateServerHost::RegionToString(region)), region);
    }
}

TEST_F(UpdateServerHostTest, PoolsAreAskedWhileFull)
{
    Pools pools;
    // A pool of 25 addresses is full and leads to the next one; a smaller pool ends the
    // enumeration. For norda that gives 25, 25 and 7, so three questions. For asjap the 24 of pool
    // 1 end it, and pool 2 is not asked although it has 25.
    pools.sizes = {{pool("norda", 1), 25}, {pool("norda", 2), 25}, {pool("norda", 3), 7}, {pool("asjap", 1), 24},
                   {pool("asjap", 2), 25}};
    UpdateServerHost host(pools.resolver());
    host.Init("norda", false);
    EXPECT_EQ(pools.asked, (std::vector<std::string>{pool("norda", 1), pool("norda", 2), pool("norda", 3)}));
    std::set<std::string> handedOut;
    // 25 + 25 + 7 = 57 calls. The set drops repeats, so 57 entries mean that no address came
    // twice.
    for (int i = 0; i < 57; ++i)
        handedOut.insert(host.Create());
    EXPECT_EQ(handedOut.size(), 57u); // each address once before the list is refilled

    pools.asked.clear();
    // The same object is initialised again: the new region replaces the old one, with no questions
    // left over from norda.
    host.Init("asjap", false);
    EXPECT_EQ(pools.asked, std::vector<std::string>{pool("asjap", 1)});

    // An unknown or upper-case region is Europe; the alternative pools have their own names.
    pools.asked.clear();
    host.Init("EUROP", true);
    EXPECT_EQ(host.region(), UpdateServerHost::RegionEurop);
    // This pool has no entry in sizes, so its empty answer ends the enumeration after one
    // question.
    EXPECT_EQ(pools.asked, std::vector<std::string>{pool("europ", 1, true)});
}

TEST_F(UpdateServerHostTest, EnumerationStopsAfter129Pools)
{
    Pools pools;
    // All 140 pools are full, so only the built-in limit can end the enumeration, not a short
    // pool.
    for (int n = 1; n <= 140; ++n)
        pools.sizes[pool("europ", n)] = 25;
    UpdateServerHost host(pools.resolver());
    host.Init(UpdateServerHost::RegionEurop, false);
    EXPECT_EQ(pools.asked.size(), 129u);
}

TEST_F(UpdateServerHostTest, HandsOutAddressesAsHostNames)
{
    // The same two addresses answer any name. Two are fewer than 25, so one pool is asked and the
    // list holds just these two.
    UpdateServerHost host([](const std::string&) { return std::vector<std::string>{"192.0.2.1", "192.0.2.2"}; });
    EXPECT_EQ(host.Create(), pool("europ", 1)); // nothing resolved yet
    host.Init("sueda", false);
    const std::string domain = "." + UpdateServerHost::Domain();
    // The address becomes a host name: an "n" in front, hyphens for the dots, then the domain.
    EXPECT_EQ(host.Create(), "n192-0-2-1" + domain);
    EXPECT_EQ(host.Create(), "n192-0-2-2" + domain);
    EXPECT_EQ(host.Create(), "n192-0-2-1" + domain); // refilled

    // With no addresses at all, Create falls back to the name of pool 1 of the region given to
    // Init, not to an empty host.
    UpdateServerHost empty([](const std::string&) { return std::vector<std::string>(); });
    empty.Init("aschi", false);
    EXPECT_EQ(empty.Create(), pool("aschi", 1));
}

TEST_F(UpdateServerHostTest, MarkerSendsEverythingToTheTestHost)
{
    // The host gets an address first, so that without the marker Create would have an ordinary
    // name to hand out.
    UpdateServerHost host([](const std::string&) { return std::vector<std::string>{"192.0.2.1"}; });
    host.Init("europ", false);
    EXPECT_FALSE(UpdateServerHost::TestServerHost());

    // The marker's presence alone selects the test host; its text can only add a port. White space
    // around ":443" is ignored, 0 and 70000 lie outside the port range and are dropped, and a text
    // that starts with a host name is ignored whole, port included.
    const struct {
        std::string marker;
        std::string host;
    } cases[] = {
        {"", UpdateServerHost::TestHost()},
        {":8443\n", UpdateServerHost::TestHost() + ":8443"},
        {"  :443  ", UpdateServerHost::TestHost() + ":443"},
        {":0", UpdateServerHost::TestHost()},
        {":70000", UpdateServerHost::TestHost()},
        {"elsewhere:80", UpdateServerHost::TestHost()},
    };
    for (const auto& c : cases) {
        // The marker is rewritten with no new Init in between, and Create must follow each text,
        // so the choice cannot be fixed at Init.
        root.writeFile("/etc/veltra/UseTestServer", c.marker);
        EXPECT_EQ(host.Create(), c.host) << c.marker;
        // The static way to a host name obeys the marker too, whatever region and pool number are
        // asked for.
        EXPECT_EQ(UpdateServerHost::CreateHost(UpdateServerHost::RegionAsind, false, 3), c.host) << c.marker;
    }
}

TEST(UpdateServerUriTest, ServiceAddresses)
{
    // The host carries a port, which has to survive in each address built from it.
    const UpdateServerUri uri("h:8443");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {uri.Base(), "https://h:8443"},
        {uri.ServerStatus(), "https://h:8443/api/status"},
        {uri.AuthLogin(), "https://h:8443/api/auth/login"},
        {uri.LoginInfo(), "https://h:8443/api/login/info"},
        {uri.WelcomePageUrl(), "https://h:8443/api/login/welcomepageurl"},
        {uri.UpdateVersion(), "https://h:8443/api/update/version"},
        {uri.UpdateInfo(), "https://h:8443/api/update/info"},
        {uri.UpdateCommonInfo(), "https://h:8443/api/update/commoninfo"},
        {uri.UpdateProductInfo(), "https://h:8443/api/update/productinfo"},
        {uri.UpdateConfirm(), "https://h:8443/api/update/confirm"},
        {uri.UpdateUpgradeLinks(), "https://h:8443/api/update/upgradelinks"},
        {uri.UpdateComputerId(), "https://h:8443/api/update/computerid"},
        {uri.UpdateAction(), "https://h:8443/api/update/action"},
        {uri.UpdateRegion(), "https://h:8443/api/update/region"},
        {uri.CommonSendMail(), "https://h:8443/api/common/sendmail"},
        {uri.CommonServerMessage(), "https://h:8443/api/common/servermessage"},
        {uri.CommonKiv(), "https://h:8443/api/common/kiv"},
        {uri.CommonLocation(), "https://h:8443/api/common/location"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

} // namespace
