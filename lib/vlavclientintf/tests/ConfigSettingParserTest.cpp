/*
 * Feeds base64 texts to a ConfigSettingParser and checks what arrives in the ConfigSetting it
 * shares with the test and in its server and local layers. Server configuration enters through
 * ParseHQSConfig, local configuration through ParseConfig, and ConfigToString carries changes of
 * the value object back into the local layer and returns that layer as text. Which side wins
 * depends on the key, on whether the machine is managed and on what the server permits, so several
 * tests send both answers in either order. Round trips parse the returned text with a second
 * Fixture and look at its layer. The last test needs no parser and asks ConfigSetting alone
 * whether the machine is managed.
 */
#include "vlavclientintf/ConfigSettingParser.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

using namespace VELTRA;
using Capture = VeltraTesting::LogCapture;

namespace {

using Values = std::map<std::string, std::string>;

// Wraps a plain text in the encoding that the Parse methods take and that ConfigToString returns.
std::string b64(const std::string& text) { return FastBase64::Encode(text); }

// Fills a fresh layer from the parser's own factory, so the keys pass through the same table as in
// real use. Every value goes in as a string, numbers and booleans too: "300" or "FALSE", and it is
// the parser that has to convert them.
std::string configText(const Values& values)
{
    auto layer = ConfigSettingParser::CreateConfigSettingPointer();
    for (const auto& [key, value] : values)
        layer->setString(key, value);
    return b64(layer->toString());
}

// A parser together with the value object it fills. Whether the machine is managed is fixed per
// fixture through the probe, so the result does not depend on the files of the machine that runs
// the test.
struct Fixture {
    explicit Fixture(bool managed = false)
    {
        // The flag is captured by copy because the probe outlives the constructor's argument.
        value->BusinessClientProbe([managed] { return managed; });
    }
    // Must stay declared before the parser: members are initialised in the order of declaration,
    // and the parser is built from this pointer.
    std::shared_ptr<ConfigSetting> value = std::make_shared<ConfigSetting>();
    ConfigSettingParser parser{value, nullptr, nullptr};
};

struct Address {
    const char* text;
    const char* host;
    int port;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Address. With it a failing case shows its input text instead of the bytes of the struct.
void PrintTo(const Address& a, std::ostream* os) { *os << a.text; }
class HQSAddress : public ::testing::TestWithParam<Address> {};

TEST_P(HQSAddress, SplitsHostAndPort)
{
    Fixture f;
    f.parser.ConvertHQSAddress(GetParam().text);
    EXPECT_EQ(f.value->HQSAddress(), GetParam().host);
    EXPECT_EQ(f.value->HQSPort(), GetParam().port);
}

// A port that is absent, empty or not a number becomes 443. The host ends at the first colon and
// the port at the next one, so "a:1:2" gives host "a" and port 1. A thousands separator is
// accepted: "1,024" is read as 1024.
INSTANTIATE_TEST_SUITE_P(Cases, HQSAddress,
                         ::testing::Values(Address{"10.1.2.3:8443", "10.1.2.3", 8443}, Address{"10.1.2.3", "10.1.2.3", 443},
                                           Address{"10.1.2.3:", "10.1.2.3", 443}, Address{"10.1.2.3:abc", "10.1.2.3", 443},
                                           Address{"a:1:2", "a", 1}, Address{"hq:1,024", "hq", 1024}));

// The same status text is parsed on an unmanaged and a managed machine. The states of the local
// services come out alike, while the connection, activation and sync time of the server are taken
// over on the managed one only.
TEST(ConfigSettingParser, StatusDependsOnManagement)
{
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed);
        Fixture f(managed);
        MapSetting status(StatusKeys);
        status.setBool("HQSConnected", true);
        status.setBool("Activated", false);
        status.setString("LastSyncTime", "2026-01-01 10:00");
        status.setBool("B2BClientRunning", false);
        ASSERT_TRUE(f.parser.ParseStatus(b64(status.toString())));
        EXPECT_EQ(f.value->IsScanServerRunning(), ConfigSetting::STATUS_YES); // missing: yes
        EXPECT_EQ(f.value->IsVlb2bclientdRunning(), ConfigSetting::STATUS_NO);
        EXPECT_EQ(f.value->HQSConnectStatus(), managed ? ConfigSetting::STATUS_YES : ConfigSetting::STATUS_UNKNOWN);
        EXPECT_EQ(f.value->HQSActivation(), managed ? ConfigSetting::STATUS_NO : ConfigSetting::STATUS_UNKNOWN);
        EXPECT_EQ(f.value->HQSLastSyncTime(), managed ? "2026-01-01 10:00" : "");
        // A parsed status says nothing about this service, so its state stays unknown even after a
        // successful parse.
        EXPECT_EQ(f.value->IsVlavclientdRunning(), ConfigSetting::STATUS_UNKNOWN);
    }
}

TEST(ConfigSettingParser, LocalConfigurationOverServer)
{
    Fixture f;
    // MainHQS arrives as one string and is split like the addresses above, which is why host and
    // port are checked separately below.
    ASSERT_TRUE(f.parser.ParseHQSConfig(configText({{"Enable", "FALSE"},
                                                    {"DisableType", "2"},
                                                    {"SyncIntervalSeconds", "300"},
                                                    {"AllowUserScan", "FALSE"},
                                                    {"MainHQS", "hq.example:8443"}})));
    EXPECT_FALSE(f.value->UserScanAllowed());
    EXPECT_TRUE(f.value->UserMonitorOptionAllowed());
    EXPECT_TRUE(f.value->MonitorEnabled()); // the user decides the monitor: not taken here
    EXPECT_EQ(f.value->HQSSyncInterval(), 300);
    EXPECT_EQ(f.value->HQSAddress(), "hq.example");
    EXPECT_EQ(f.value->HQSPort(), 8443);

    // Parsed on top of the server's answer. Keys given here replace the server's where the user
    // may decide; keys left out, such as DisableType, fall back to the server layer, which the
    // parser has kept.
    ASSERT_TRUE(f.parser.ParseConfig(
        configText({{"Enable", "TRUE"}, {"Status", "5"}, {"Version", "3.1"}, {"DisableMinutes", "15"}})));
    EXPECT_TRUE(f.value->MonitorEnabled());                    // local value
    EXPECT_EQ(f.value->MonitorDisableType(), DISABLE_FOR_MINUTES); // server value, local has none
    EXPECT_EQ(f.value->MonitorStatus(), 0);                        // 5 is no state
    EXPECT_EQ(f.value->VersionAVC(), "3.1");
    EXPECT_EQ(f.value->MonitorDisableMinute(), 15u);
    EXPECT_EQ(f.value->HQSAddress(), "hq.example"); // no local MainHQS: unchanged

    // The counterpart to the refused 5: a status in range does replace the 0.
    ASSERT_TRUE(f.parser.ParseConfig(configText({{"Status", "3"}})));
    EXPECT_EQ(f.value->MonitorStatus(), 3);
}

// What the configuration permits follows the daemon's rule (the server's value when it
// sent one, else the local one, else yes), whichever answer arrives first.
TEST(ConfigSettingParser, PermittedChangesFollowServerThenLocal)
{
    // The optionals tell a key that was not sent from one sent with a value; the fallback from
    // server to local depends on that difference.
    struct Case {
        const char* name;
        std::optional<std::string> server;
        std::optional<std::string> local;
        bool permitted;
    };
    for (const Case& c : {Case{"neither", {}, {}, true}, Case{"server no", "FALSE", "TRUE", false},
                          Case{"server yes", "TRUE", "FALSE", true}, Case{"local no", {}, "FALSE", false},
                          Case{"local yes", {}, "TRUE", true}}) {
        for (bool serverFirst : {true, false}) {
            Fixture f;
            // Each side carries an unrelated key, so both configurations have content even in the
            // "neither" case.
            Values server{{"SyncIntervalSeconds", "60"}}, local{{"Version", "1"}};
            if (c.server)
                server["AllowUserSetting"] = *c.server;
            if (c.local)
                local["AllowUserSetting"] = *c.local;
            if (serverFirst) {
                ASSERT_TRUE(f.parser.ParseHQSConfig(configText(server)));
                ASSERT_TRUE(f.parser.ParseConfig(configText(local)));
            } else {
                ASSERT_TRUE(f.parser.ParseConfig(configText(local)));
                ASSERT_TRUE(f.parser.ParseHQSConfig(configText(server)));
            }
            EXPECT_EQ(f.value->UserChangePermitted(), c.permitted) << c.name << serverFirst;
        }
    }
}

// With AllowUserMonitor at FALSE the server decides the monitor: its Enable applies at once, and a
// later local TRUE does not switch the monitor back on.
TEST(ConfigSettingParser, ServerLockedMonitor)
{
    Fixture f(true);
    ASSERT_TRUE(f.parser.ParseHQSConfig(configText({{"AllowUserMonitor", "FALSE"}, {"Enable", "FALSE"}})));
    EXPECT_FALSE(f.value->MonitorEnabled());
    ASSERT_TRUE(f.parser.ParseConfig(configText({{"Enable", "TRUE"}, {"DisableType", "1"}})));
    EXPECT_FALSE(f.value->MonitorEnabled());
    EXPECT_EQ(f.value->MonitorDisableType(), DISABLE_UNTIL_ENABLED);

    // Writing back: values equal to the server's are not written on a locked machine.
    auto before = f.parser.LocalLayer()->getString("Enable", "");
    f.value->MonitorDisableType(DISABLE_UNTIL_RESTART);
    // This call also updates the local layer, so the layer may only be compared after it.
    ASSERT_FALSE(f.parser.ConfigToString().empty());
    // The value object says false and the local text said TRUE. The local entry must survive, or
    // the server's decision would turn into the user's own setting.
    EXPECT_EQ(f.parser.LocalLayer()->getString("Enable", ""), before);
    // The default of -1 would reveal a key that had been dropped from the layer.
    EXPECT_EQ(f.parser.LocalLayer()->getInt32("DisableType", -1), 1);
}

// The entries are deliberately incomplete: 0 and 2 have only a version, 1 has only a name. Of the
// two versions the later one, 2.0, ends up in VersionAVC.
TEST(ConfigSettingParser, ModuleVersions)
{
    Fixture f;
    RepeatedSetting modules(ModuleVersionKeys);
    modules.setRepeatedString("Version", 0, "1.0");
    modules.setRepeatedEnum("Name", 1, 6);
    modules.setRepeatedString("Version", 2, "2.0");
    ASSERT_TRUE(f.parser.ParseModuleVersion(b64(modules.toString())));
    EXPECT_EQ(f.value->VersionAVC(), "2.0");
    // True although no entry pairs a name with a version.
    EXPECT_TRUE(f.value->SOAModuleLoaded());

    Fixture g;
    // Here Name and Version are plain strings in handwritten JSON. The text is still accepted, but
    // module 1 does not count as the SOA module.
    ASSERT_TRUE(g.parser.ParseModuleVersion(b64(R"({"Name":"1","Version":"9"})")));
    EXPECT_FALSE(g.value->SOAModuleLoaded());

    // A later local configuration without a version keeps the module list's.
    ASSERT_TRUE(f.parser.ParseConfig(configText({{"Status", "3"}})));
    EXPECT_EQ(f.value->VersionAVC(), "2.0");
}

TEST(ConfigSettingParser, WritesBackAndRoundTrips)
{
    Fixture f;
    f.value->MonitorEnabled(false);
    f.value->MonitorDisableType(DISABLE_FOR_MINUTES);
    f.value->MonitorDisableMinute(30);
    f.value->ReactivationTimeStamp("1700001800");
    // The value object holds the password in its scrambled form, so it is encrypted here and
    // decrypted again when the round trip is checked.
    f.value->OptionsPassword(UglyCryptor::Encrypt("letmein"));
    f.value->MonitorStatus(static_cast<ScanOnAccessStatus>(2)); // never written back
    const std::string text = f.parser.ConfigToString();

    Fixture other;
    // The output of one parser is valid input for another, which makes the second value object a
    // view of what was really written.
    ASSERT_TRUE(other.parser.ParseConfig(text));
    EXPECT_FALSE(other.value->MonitorEnabled());
    EXPECT_EQ(other.value->MonitorDisableType(), DISABLE_FOR_MINUTES);
    EXPECT_EQ(other.value->MonitorDisableMinute(), 30u);
    EXPECT_EQ(other.value->ReactivationTimeStamp(), "1700001800");
    EXPECT_EQ(other.value->MonitorStatus(), 0);
    EXPECT_EQ(UglyCryptor::Decrypt(other.parser.LocalLayer()->getString("OptionPassword", "")), "letmein");

    // Without the right to change settings the local text is returned unchanged.
    f.value->UserChangeAllowed(false);
    f.value->MonitorEnabled(true);
    EXPECT_EQ(f.parser.ConfigToString(), b64(f.parser.LocalLayer()->toString()));
    // FALSE dates from the first ConfigToString, made while changes were allowed. The later switch
    // to true stays in the value object and does not reach the layer.
    EXPECT_EQ(f.parser.LocalLayer()->getString("Enable", ""), "FALSE");
}

// The options password the reader is given: the local one on a machine no management
// server manages (as the daemon hands it out: scrambled for root, a salted hash for other
// users), the server's on a managed one; whichever answer comes first.
TEST(ConfigSettingParser, TheOptionsPasswordIsTheLocalOneUnlessTheServerManages)
{
    const std::string local = UglyCryptor::Encrypt("local-secret");
    const std::string hash = "$pbkdf2-sha256$100000$c2FsdHNhbHRzYWx0c2FsdA==$"
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    const std::string server = UglyCryptor::Encrypt("server-secret");
    struct Case {
        const char* name;
        bool managed;
        std::string local, server, given;
    };
    // An empty local or server string means that side sends no password at all. Neither side
    // stands in for the other: an unmanaged machine without a local password gets none although
    // the server sent one, and a managed machine gets none if the server is silent.
    for (const Case& c : {Case{"unmanaged, scrambled", false, local, server, local},
                          Case{"unmanaged, hash", false, hash, "", hash},
                          Case{"unmanaged, none", false, "", server, ""},
                          Case{"managed", true, local, server, server},
                          Case{"managed, server sends none", true, local, "", ""}}) {
        for (bool serverFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (serverFirst ? ", server first" : ", local first"));
            Fixture f(c.managed);
            Values serverValues{{"SyncIntervalSeconds", "60"}}, localValues{{"Version", "1"}};
            if (!c.server.empty())
                serverValues["OptionPassword"] = c.server;
            if (!c.local.empty())
                localValues["OptionPassword"] = c.local;
            if (serverFirst) {
                ASSERT_TRUE(f.parser.ParseHQSConfig(configText(serverValues)));
            }
            // The local answer is always parsed here, and the server's goes either before or after
            // it, so each case runs in both orders.
            ASSERT_TRUE(f.parser.ParseConfig(configText(localValues)));
            if (!serverFirst) {
                ASSERT_TRUE(f.parser.ParseHQSConfig(configText(serverValues)));
            }
            EXPECT_EQ(f.value->OptionsPassword(), c.given);

            // A configuration sent for another reason (the monitor switched off) keeps
            // the local password as it came, whatever the reader was given.
            f.value->MonitorEnabled(false);
            // Plays the receiving end: its local layer shows which password the sent text
            // contained, independent of the one given to the reader.
            Fixture sent;
            ASSERT_TRUE(sent.parser.ParseConfig(f.parser.ConfigToString()));
            EXPECT_FALSE(sent.value->MonitorEnabled());
            EXPECT_EQ(sent.parser.LocalLayer()->getString("OptionPassword", ""), c.local);
        }
    }
}

// Only the user's own change of the password is written: set anew, or cleared.
TEST(ConfigSettingParser, APasswordTheUserSetsOrClearsIsWritten)
{
    const std::string stored = UglyCryptor::Encrypt("old");
    // The empty string stands for a cleared password.
    for (const std::string& entered : {UglyCryptor::Encrypt("new"), std::string()}) {
        Fixture f;
        ASSERT_TRUE(f.parser.ParseConfig(configText({{"OptionPassword", stored}})));
        f.value->OptionsPassword(entered);
        Fixture sent;
        ASSERT_TRUE(sent.parser.ParseConfig(f.parser.ConfigToString()));
        // The default is empty as well, so for the cleared password an absent key and an empty
        // value both pass.
        EXPECT_EQ(sent.parser.LocalLayer()->getString("OptionPassword", ""), entered);
        // Without the right to change settings nothing of it is written.
        Fixture locked;
        ASSERT_TRUE(locked.parser.ParseConfig(configText({{"OptionPassword", stored}})));
        // Withdrawn before the password is set, so the change reaches the value object but the
        // text sent still carries the stored one.
        locked.value->UserChangeAllowed(false);
        locked.value->OptionsPassword(entered);
        Fixture lockedSent;
        ASSERT_TRUE(lockedSent.parser.ParseConfig(locked.parser.ConfigToString()));
        EXPECT_EQ(lockedSent.parser.LocalLayer()->getString("OptionPassword", ""), stored);
    }
}

TEST(ConfigSettingParser, BadInputChangesNothing)
{
    // Has to exist before the first parse, since the log is checked at the end for what the
    // refused texts left in it.
    Capture capture("ConfigSettingParser");
    Fixture f;
    ASSERT_TRUE(f.parser.ParseHQSConfig(configText({{"SyncIntervalSeconds", "90"}})));
    // Kept to show that a refused text leaves this very layer in place instead of swapping in an
    // empty one.
    auto server = f.parser.ServerLayer();
    const std::string secret = UglyCryptor::Encrypt("hunter2");
    const std::string refused = b64(R"({"OptionPassword":")" + secret + R"("})"); // one piece for three tables
    // Three stages of refusal: nothing at all, characters outside the base64 alphabet, and a text
    // that decodes well but is turned down for its contents.
    for (const std::string& text : {std::string(), std::string("@@"), refused}) {
        EXPECT_FALSE(f.parser.ParseHQSConfig(text));
        EXPECT_FALSE(f.parser.ParseConfig(text));
        EXPECT_EQ(f.parser.ServerLayer(), server);
        EXPECT_EQ(f.value->HQSSyncInterval(), 90);
    }
    EXPECT_FALSE(f.parser.ParseStatus(""));
    EXPECT_FALSE(f.parser.ParseModuleVersion("@@"));
    EXPECT_FALSE(capture.containsPart(secret));
    // A refused text is logged by its size only.
    EXPECT_TRUE(capture.containsPart(
        "><" + std::to_string((R"({"OptionPassword":")" + secret + R"("})").size()) + " bytes><"));

    // Without a value object parsing reports failure and writing gives an empty text; neither may
    // crash.
    ConfigSettingParser none(nullptr, nullptr, nullptr);
    EXPECT_FALSE(none.ParseConfig(configText({})));
    EXPECT_EQ(none.ConfigToString(), "");
}

} // namespace

namespace {

// The server layer is swapped by one thread while another reads both layers through the
// parser (the value object itself has no lock and is left to one thread).
TEST(ConfigSettingParser, ServerLayerSwappedWhileRead)
{
    auto value = std::make_shared<ConfigSetting>();
    ConfigSettingParser parser(value, nullptr, nullptr);
    const std::string server = configText({{"SyncIntervalSeconds", "120"}, {"Enable", "TRUE"}});
    std::thread reader([&] {
        for (int i = 0; i < 100; ++i) {
            const std::string interval = parser.ServerLayer()->getString("SyncIntervalSeconds", "");
            // Empty is allowed because the reader may run before the first parse. Any other text
            // than 120 would mean a half-filled layer was visible.
            EXPECT_TRUE(interval.empty() || interval == "120") << interval;
            EXPECT_FALSE(parser.LocalLayer()->toString().empty());
        }
    });
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(parser.ParseHQSConfig(server));
        EXPECT_TRUE(parser.ServerLayer()->isFilled("SyncIntervalSeconds"));
    }
    // The value object is read only after the reader has ended.
    reader.join();
    ASSERT_TRUE(parser.ParseConfig(parser.ConfigToString()));
    EXPECT_EQ(value->HQSSyncInterval(), 120);
}

} // namespace

TEST(ConfigSettingManagedMachine, WithoutAProbeTheInstallationDecides)
{
    VeltraTesting::TempRoot root;
    VELTRA::ConfigSetting value;
    EXPECT_FALSE(value.IsHQSClient());
    // An empty file is enough, as its presence decides. The same object changes its answer, so the
    // earlier no was not remembered.
    root.writeFile("/etc/veltra/hqs.cfg", "");
    EXPECT_TRUE(value.IsHQSClient());
}
