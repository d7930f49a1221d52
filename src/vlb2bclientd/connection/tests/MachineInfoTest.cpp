// The machine information: what each settings group and module contributes, and the
// network identity chosen among the interfaces.
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/HQSConnect.h"
#include "vlb2bclientd/NetworkIdentity.h"
#include "vlb2bclientd/SettingsManager.h"

#include "vlavclientintf/PackageIdentity.h"

#include "testing/ManagementServerScenario.h"
#include "testing/NetworkNamespace.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <gtest/gtest.h>

using namespace B2B;
using Poco::Net::IPAddress;
using VeltraTesting::ManagementServerScenario;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

// Every id gives a type of its own without constructor arguments, so the test can hand one
// module_factory instance per id to the host. The modules do nothing; only their id and
// is_installed() count here.
template <unsigned int Id>
class InstalledModule : public IClientModule {
public:
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return Id; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    // AMVS is registered but reports itself as not installed. The module lists expected below
    // therefore also show that registration alone does not put a module into the message.
    bool is_installed() override { return Id != ModuleId::AMVS; }
};

// With startThread off the module posts nothing on its own, so each message the server records
// comes from a send_machine_info() call of the test. The host takes ownership of the returned
// pointer.
IClientModule* MakeConnection()
{
    HQSConnect::Options options;
    options.startThread = false;
    return new HQSConnect(options);
}

class MachineInfoTest : public ::testing::Test {
protected:
    MachineInfoTest()
    {
        // The lookup in the next line searches the modules that InitModules() creates; before this
        // call it would find nothing.
        host.InitModules();
        module = dynamic_cast<HQSConnect*>(host.get_module_from_id(ModuleId::HQSC).get());
        hqs.acceptToken("t");
        // Writing the token after InitModules() is early enough, because the CHQS group is re-read
        // at every lookup. It has to match the token that the server was told to accept.
        root.writeFile("/etc/veltra/hqs.cfg", "Token = Bearer t\n");
    }

    // The message the module posts now.
    pb::MachineInfoMsg Posted()
    {
        // Each call opens a new session, and the scenario keeps the earlier messages, so the last
        // one is the answer to this call. If nothing arrived, an empty message lets the caller's
        // expectations fail without reading past the end.
        VELTRA::HQSSrvConnection session("127.0.0.1", true, server.port());
        EXPECT_TRUE(module->send_machine_info(&session));
        const auto posted = hqs.machineInfos();
        return posted.empty() ? pb::MachineInfoMsg() : posted.back();
    }

    // Returns the stored group itself and not a copy, so what a test sets through the pointer is
    // what the module reads at the next Posted().
    std::shared_ptr<VELTRA::ISettings> Group(unsigned int id) { return host.get_settings_manager()->Setting(id); }

    // The order of these members matters. The SettingsManager inside `host` fixes its paths when
    // it is constructed, so `root` must exist before it. Destruction runs backwards, so the host
    // stops its modules while the server and the directory are still there.
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA ca;
    VeltraTesting::TestCA::TrustScope trust{ca};
    VeltraTesting::TestHttpsServer server{ca};
    ManagementServerScenario hqs{server};
    B2BHost host{{&module_factory<InstalledModule<ModuleId::SMB>>, &MakeConnection,
                  &module_factory<InstalledModule<ModuleId::AMVS>>, &module_factory<InstalledModule<ModuleId::LIAG>>},
                 std::make_shared<SettingsManager>()};
    HQSConnect* module = nullptr;
};

TEST_F(MachineInfoTest, FreshAgentReportsItsVersionAndMachine)
{
    const auto message = Posted();
    EXPECT_EQ(message.client().client_version(), VELTRA::HQS_PACKAGE_VERSION);
    // The literal pins the number itself: a new package version needs a change here too.
    EXPECT_EQ(message.client().client_version(), "15.5.0.1553");
    // The daemon's status list starts with one element without values: its status 0 and no version.
    ASSERT_TRUE(message.has_signature_update());
    EXPECT_EQ(message.signature_update().sig_update_status(), 0u);
    EXPECT_FALSE(message.signature_update().has_signature());
    EXPECT_FALSE(message.hardware().cpu_name().empty());
    EXPECT_EQ(message.hardware().cpu_name(), message.hardware().cpu_identifier());
    EXPECT_FALSE(message.os().os_name().empty());
    EXPECT_TRUE(message.has_network());
    // The installed plug-in modules in the order of their ids (Samba, then the light agent).
    EXPECT_EQ(message.client().installed_modules_size(), 2);
    // The last letter of an id is its highest byte, so "SMB " (0x20424D53, ending in a blank)
    // sorts before "LIAG" (0x4741494C).
    EXPECT_EQ(message.client().installed_modules(0), pb::samba);
    EXPECT_EQ(message.client().installed_modules(1), pb::lightagent);
    EXPECT_FALSE(message.client().has_pgm_last_successful_update_timestamp());
}

TEST_F(MachineInfoTest, EngineVersionsComeFromTheDaemonsUpdateStatus)
{
    auto status = Group(GroupId::CSUS);
    // One row per rule: a time stamp adds its date to the version; ZOVU has no usable engine
    // number and its version stays bare despite the stamp; engine 0 is left out; an engine without
    // a stamp keeps the plain version. Five rows thus give four versions.
    const struct {
        const char* name;
        int engine;
        const char* version;
        const char* signed_;
        const char* lastSuccess;
    } engines[] = {
        {"BD", 1, "8.2", "2025-01-30T10:00:00Z", "2025-01-30T11:00:00Z"},
        {"VL", 2, "31.5", "2025-01-31T10:00:00Z", ""},
        {"ZOVU", -1, "ZOVU", "2025-01-31T10:00:00Z", ""},
        {"OTHER", 0, "1.0", "", ""},
        {"NOSTAMP", 3, "4.4", "", ""},
    };
    // Row i becomes element i of the repeated group. Row 0 fills the element that the group has
    // from the start.
    for (unsigned int i = 0; i < std::size(engines); ++i) {
        status->setRepeatedString("Name", i, engines[i].name);
        status->setRepeatedInt32("EngineID", i, engines[i].engine);
        status->setRepeatedString("Version", i, engines[i].version);
        status->setRepeatedString("SignatureTimeStamp", i, engines[i].signed_);
        status->setRepeatedString("LastSuccessfulUpdateTimeStamp", i, engines[i].lastSuccess);
    }
    status->setRepeatedUInt32("Status", 0, 1);
    auto versions = Group(GroupId::CMVS);
    versions->setRepeatedString("Name", 0, "1"); // av
    versions->setRepeatedString("Name", 1, "0");
    auto pgm = Group(GroupId::CPUS);
    pgm->setString("LastSuccessfulUpdateTimeStamp", "2025-02-01T00:00:00Z");
    pgm->setEnum("Status", 1);

    const auto message = Posted();
    const auto& signature = message.signature_update().signature();
    ASSERT_EQ(signature.versions_size(), 4);
    EXPECT_EQ(signature.versions(0).engine(), 1);
    // The date is taken from SignatureTimeStamp and turned round: 2025-01-30T10:00:00Z becomes
    // "(30.01.2025)". The timestamp field keeps the original text.
    EXPECT_EQ(signature.versions(0).version(), "8.2 (30.01.2025)");
    EXPECT_EQ(signature.versions(0).timestamp(), "2025-01-30T10:00:00Z");
    EXPECT_EQ(signature.versions(1).version(), "31.5 (31.01.2025)");
    // The stored EngineID was -1; the number sent for ZOVU is 18.
    EXPECT_EQ(signature.versions(2).engine(), 18);
    EXPECT_EQ(signature.versions(2).version(), "ZOVU");
    // Index 3 holds the fifth row, because the row with engine 0 took no place.
    EXPECT_EQ(signature.versions(3).engine(), 3);
    EXPECT_EQ(signature.versions(3).version(), "4.4");
    EXPECT_EQ(signature.last_successful_update_timestamp(), "2025-01-30T11:00:00Z");
    EXPECT_EQ(message.signature_update().sig_update_status(), 102u);
    // The CMVS name "1" adds av in front of the two plug-in modules, while the name "0" adds
    // nothing.
    ASSERT_EQ(message.client().installed_modules_size(), 3);
    EXPECT_EQ(message.client().installed_modules(0), pb::av);
    EXPECT_EQ(message.client().installed_modules(1), pb::samba);
    EXPECT_EQ(message.client().pgm_last_successful_update_timestamp(), "2025-02-01T00:00:00Z");
    EXPECT_EQ(message.client().pgm_update_status(), pb::UPDATING);
}

TEST_F(MachineInfoTest, SignatureStatusIsPassedOnOnlyForSuccessAndError)
{
    // The pairs are the stored and the sent status: 0 and 2 pass unchanged, 1 and 7 both become
    // 102. All four run on one fixture, each overwriting element 0.
    for (const auto& [stored, sent] : std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {2, 2}, {1, 102}, {7, 102}}) {
        Group(GroupId::CSUS)->setRepeatedUInt32("Status", 0, stored);
        EXPECT_EQ(Posted().signature_update().sig_update_status(), sent) << stored;
    }
}

// Builds an interface from text; the addresses keep the order given. An empty `mac` stands for an
// interface without a hardware address, like "lo" below.
InterfaceFacts Interface(const std::string& name, std::vector<std::pair<std::string, std::string>> addresses,
                         std::vector<unsigned char> mac, bool ethernet = true)
{
    InterfaceFacts facts;
    facts.adapterName = name;
    facts.ethernet = ethernet;
    for (const auto& [address, mask] : addresses)
        facts.addresses.push_back({IPAddress(address), IPAddress(mask)});
    facts.hardwareAddress = std::move(mac);
    return facts;
}

TEST(NetworkIdentity, InterfaceOfTheServerConnectionIsChosen)
{
    // The IPv6 address carries a scope, "%lo", which the expected "fe80::1" no longer has.
    const auto en0 = Interface("en0", {{"fe80::1%lo", "ffff:ffff:ffff:ffff::"}, {"192.168.1.10", "255.255.255.0"}},
                               {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
    const auto en5 = Interface("en5", {{"10.0.0.5", "255.0.0.0"}}, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01});
    const auto lo = Interface("lo", {{"127.0.0.1", "255.0.0.0"}}, {}, false);
    const auto eth = Interface("eth0", {{"172.16.0.1", "255.255.0.0"}}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    // Together with eth0 this covers both conditions: eth0 is Ethernet but has no "en" in its
    // name, wlen1 has "en" in its name but is not Ethernet.
    const auto wifi = Interface("wlen1", {{"172.17.0.1", "255.255.0.0"}}, {0x01}, false);
    struct Case {
        const char* name;
        std::vector<InterfaceFacts> interfaces;
        std::string client;
        std::string ipv4, mask, ipv6, mac;
    };
    const Case cases[] = {
        {"the connection's interface", {lo, en0, en5}, "192.168.1.10", "192.168.1.10", "255.255.255.0", "fe80::1",
         "0A-1B-2C-3D-4E-5F"},
        {"another interface", {en0, en5}, "10.0.0.5", "10.0.0.5", "255.0.0.0", "fe80::1", "AA-BB-CC-DD-EE-01"},
        {"no connection yet", {en0, en5}, "", "192.168.1.10", "255.255.255.0", "fe80::1", "0A-1B-2C-3D-4E-5F"},
        {"names without en and other types", {lo, eth, wifi}, "", "", "", "", ""},
        {"no interface matches", {en0}, "10.9.9.9", "", "", "fe80::1", "0A-1B-2C-3D-4E-5F"},
    };
    for (const auto& c : cases) {
        const auto identity = ChooseNetworkIdentity(c.interfaces, c.client);
        EXPECT_EQ(identity.ipv4, c.ipv4) << c.name;
        EXPECT_EQ(identity.subnetMask, c.mask) << c.name;
        EXPECT_EQ(identity.ipv6, c.ipv6) << c.name;
        EXPECT_EQ(identity.mac, c.mac) << c.name;
    }
}

TEST(NetworkIdentity, RealInterfacesOfTheMachineAreRead)
{
    VELTRA_IN_OWN_NETWORK_NAMESPACE();
    const auto interfaces = LocalInterfaces();
    const auto identity = ChooseNetworkIdentity(interfaces, VeltraTesting::NetworkNamespace::En0Address);
    EXPECT_EQ(identity.ipv4, VeltraTesting::NetworkNamespace::En0Address);
    EXPECT_EQ(identity.subnetMask, "255.255.255.0");
    // Six bytes of two digits and five dashes make 17 characters.
    EXPECT_EQ(identity.mac.size(), 17u) << identity.mac;
    // "peer0" has an address too, but its name does not count.
    EXPECT_TRUE(ChooseNetworkIdentity(interfaces, VeltraTesting::NetworkNamespace::PeerAddress).ipv4.empty());
}

} // namespace
