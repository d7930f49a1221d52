/*
 * Checks how a scan profile is put together from a local and a server text, and written back.
 * ParseConfig decodes a base64 text into one of the two layers and, for the profiles "SOA" and
 * "SOD", refreshes the profile object from them. "SOA" reads local over server unless monitor
 * options are locked, "SOD" reads no server layer, and other names are stored without a refresh.
 * ConfigToString goes the other way, so several tests feed its output to a second parser or table.
 * The last tests cover size limits and default exclusions of the profile object itself.
 */
#include "vlavclientintf/ScanProfileSettingParser.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlutil/SystemPath.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace VELTRA;
using Parser = ScanProfileSettingParser;

namespace {

// Builds a text as ParseConfig expects it: a settings layer filled with the values, written as
// JSON and then encoded in base64.
std::string profileText(const std::map<std::string, std::string>& values)
{
    auto layer = Parser::CreateScanProfileSettingPointer("");
    for (const auto& [key, value] : values)
        layer->setString(key, value);
    return FastBase64::Encode(layer->toString());
}

// A parser with its own configuration and profile. The members are initialised in the order they
// are declared, so config and value must stay above parser, which is built from both.
struct Fixture {
    explicit Fixture(const std::string& name, bool managed = false, std::shared_ptr<ISettings> server = nullptr)
        : value(std::make_shared<ScanProfileSetting>(name))
        , parser(config, value, std::move(server), nullptr)
    {
        // The flag is captured by value because the probe is called long after the constructor's
        // argument is gone.
        config->BusinessClientProbe([managed] { return managed; });
    }
    std::shared_ptr<ConfigSetting> config = std::make_shared<ConfigSetting>();
    std::shared_ptr<ScanProfileSetting> value;
    Parser parser;
};

TEST(ScanProfileSettingParser, OnAccessReadsLocalOverServerWhenAllowed)
{
    Fixture f("SOA");
    // Empty pieces between or after the commas are dropped, so this list gives two paths.
    ASSERT_TRUE(f.parser.ParseConfig(Parser::ProfileTypeLocal,
                                     profileText({{"MaxFileSize", "1000"}, {"ExcludePaths", "/tmp,,/var/log,"}})));
    ASSERT_TRUE(f.parser.ParseConfig(Parser::ProfileTypeHQS,
                                     profileText({{"Heuristic", "FALSE"}, {"MaxFileSize", "5"}, {"FileAction", "2"}})));
    EXPECT_FALSE(f.value->HeuristicEnabled());           // server, the local layer has none
    EXPECT_EQ(f.value->MaxFileSize(), 1000u);            // local
    EXPECT_EQ(f.value->FileAction(), 2);
    EXPECT_EQ(f.value->UseEngines(), 3);                 // no "Engines": 3, not the initial 1
    EXPECT_EQ(f.value->ExcludePathList(), (std::set<std::string>{"/tmp", "/var/log"}));

    // A value that is negative as a signed 32-bit number leaves the action unchanged.
    ASSERT_TRUE(f.parser.ParseConfig(Parser::ProfileTypeHQS, profileText({{"FileAction", "2147483648"}})));
    EXPECT_EQ(f.value->FileAction(), 2);
    EXPECT_TRUE(f.value->ExcludePathList().count("/tmp"));

    // Monitor options locked: the local layer is not consulted at all.
    f.config->UserMonitorOptionAllowed(false);
    // Locking alone does not change the profile; the next ParseConfig refreshes it. Now the
    // server's 5 replaces the local 1000, and the exclusions, which only the local layer has,
    // become empty.
    ASSERT_TRUE(f.parser.ParseConfig(Parser::ProfileTypeHQS, profileText({{"MaxFileSize", "5"}})));
    EXPECT_EQ(f.value->MaxFileSize(), 5u);
    EXPECT_TRUE(f.value->ExcludePathList().empty());
}

TEST(ScanProfileSettingParser, OnDemandHasNoServerLayer)
{
    auto given = Parser::CreateScanProfileSettingPointer("SOD");
    // A server layer is handed in on purpose: for "SOD" the parser must not take it over, as the
    // next check shows.
    Fixture f("SOD", true, given);
    EXPECT_EQ(f.parser.SettingsPointer(Parser::ProfileTypeHQS), nullptr);
    EXPECT_EQ(f.parser.SettingsPointer(Parser::ProfileTypeLocal)->getString("ProfileID", ""), "SOD");

    ASSERT_TRUE(f.parser.ParseConfig(Parser::ProfileTypeHQS, profileText({{"Heuristic", "FALSE"}})));
    EXPECT_NE(f.parser.SettingsPointer(Parser::ProfileTypeHQS), nullptr); // stored ...
    EXPECT_TRUE(f.value->HeuristicEnabled());                              // ... never read

    // Always written, also on a managed machine with monitor options locked.
    f.config->UserMonitorOptionAllowed(false);
    f.value->HeuristicEnabled(false);
    // 2^40 does not fit in 32 bits, so it would come back changed if the way through text narrowed
    // it.
    f.value->MaxArchiveSize(1ULL << 40);
    f.value->ExcludePathList({"/a", "/b"});
    const std::string text = f.parser.ConfigToString("SOD");

    // A fresh fixture takes the text as its local layer, so what it reports can only come from
    // that text or from its own initial values.
    Fixture other("SOD");
    ASSERT_TRUE(other.parser.ParseConfig(Parser::ProfileTypeLocal, text));
    EXPECT_FALSE(other.value->HeuristicEnabled());
    EXPECT_EQ(other.value->MaxArchiveSize(), 1ULL << 40);
    EXPECT_EQ(other.value->ExcludePathList(), (std::set<std::string>{"/a", "/b"}));
    EXPECT_EQ(other.value->FileTypes(), 2);
    EXPECT_EQ(other.parser.SettingsPointer(Parser::ProfileTypeLocal)->getString("ProfileID", ""), "SOD");
}

// On a managed machine with locked monitor options the written text holds just the profile's name
// and the stamp. Either condition alone is not enough, as the unmanaged fixture below writes its
// values in full.
TEST(ScanProfileSettingParser, ServerDecidedProfileWritesOnlyItsName)
{
    Fixture f("SOA", true);
    f.config->UserMonitorOptionAllowed(false);
    const std::string text = FastBase64::Decode(f.parser.ConfigToString("SOA"));
    MapSetting written(ScanProfileSettingKeys);
    ASSERT_TRUE(written.fromString(text));
    EXPECT_EQ(written.getFilledElemNames(), (std::vector<std::string>{"ProfileID", MapSetting::TimestampKey}));

    Fixture unmanaged("SOA", false);
    unmanaged.config->UserMonitorOptionAllowed(false);
    MapSetting full(ScanProfileSettingKeys);
    ASSERT_TRUE(full.fromString(FastBase64::Decode(unmanaged.parser.ConfigToString("SOA"))));
    // The profile was never refreshed, so its initial 1 is written here, not the 3 that reading a
    // layer without "Engines" gives.
    EXPECT_EQ(full.getString("Engines", ""), "1");

    ScanProfileSettingParser noConfig(nullptr, f.value, nullptr, nullptr);
    EXPECT_EQ(noConfig.ConfigToString("SOA"), "");
}

TEST(ScanProfileSettingParser, OtherProfilesAndBadInput)
{
    Fixture f("Weekly");
    ASSERT_TRUE(f.parser.ParseConfig(Parser::ProfileTypeLocal, profileText({{"Heuristic", "FALSE"}})));
    EXPECT_TRUE(f.value->HeuristicEnabled()); // no refresh for other names
    // The text was stored even though the profile object was not refreshed, and the combined view
    // reads it.
    EXPECT_EQ(f.parser.SettingsPointer(Parser::ProfileTypeBoth)->getBool("Heuristic", true), false);
    EXPECT_EQ(f.parser.SettingsPointer(static_cast<Parser::ProfileType>(7)), nullptr);

    auto local = f.parser.SettingsPointer(Parser::ProfileTypeLocal);
    // An empty text, one that is not base64, and valid base64 around a JSON array. Each must be
    // refused before the stored layer is replaced, which the pointer comparison after the loop
    // confirms.
    for (const std::string& bad : {std::string(), std::string("@@"), FastBase64::Encode("[1]")})
        EXPECT_FALSE(f.parser.ParseConfig(Parser::ProfileTypeLocal, bad));
    EXPECT_EQ(f.parser.SettingsPointer(Parser::ProfileTypeLocal), local);
}

// The command-line client and the GUI both hand these to the scan server.
TEST(ScanProfileSetting, SizeLimitsInBytesKeepTheirValueBeyondThirtyTwoBits)
{
    // Pairs of kilobytes and the expected bytes. Multiplying by 1024 adds ten bits, so 2^54
    // kilobytes would need 2^64 bytes, one more than 64 bits can hold, and the result stays at the
    // maximum instead of wrapping to 0.
    const std::pair<std::uint64_t, std::uint64_t> limits[] = {
        {0, 0},
        {1, 1024},
        {2097151, 2147482624},                         // the last that fits a signed 32-bit product
        {4194304, 4294967296},                         // 4 GiB: 32 bits would give 0, "no limit"
        {(1ull << 54) - 1, ((1ull << 54) - 1) * 1024}, // the largest that fits
        {1ull << 54, std::numeric_limits<std::uint64_t>::max()}, // saturates
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [kilobytes, bytes] : limits) {
        ScanProfileSetting profile("SOD");
        profile.MaxFileSize(kilobytes);
        profile.MaxArchiveSize(kilobytes);
        EXPECT_EQ(profile.MaxFileSizeBytes(), bytes) << kilobytes;
        EXPECT_EQ(profile.MaxArchiveSizeBytes(), bytes) << kilobytes;
        EXPECT_EQ(profile.MaxFileSize(), kilobytes) << "kept in kilobytes";
    }
}

TEST(ScanProfileSetting, DefaultExclusions)
{
    ScanProfileSetting profile("SOA");
    profile.ExcludePathList({"/mine"});
    // The defaults are a list of their own: "/mine", set on the profile just before, must not
    // appear in it.
    const std::set<std::string> expected{"/dev", Veltra::SystemPath("/private/var/veltra/qpath/"), "/proc", "/sys",
                                         "hiberfile.sys", "pagefile.sys"};
    EXPECT_EQ(profile.DefaultExcludePathList(), expected);
    EXPECT_EQ(profile.DefaultExcludePathList().size(), 6u);
}

} // namespace
