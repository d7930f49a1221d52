/*
 * Tests how the parser keeps a server layer and a local layer of update settings and when it
 * copies them into the shared value object. Texts are made with the parser's own layer factory,
 * encoded as Base64 and given to one of the two parse methods; the tests then read the value
 * object, the layers or the log. The fixture's flag decides which side fills the value object:
 * with false a server text does, with true a local text does, read over the server layer. Writing
 * back goes from the value object through the local layer to a Base64 text.
 */
#include "vlavclientintf/UpdateSettingParser.h"

#include "testing/LogCapture.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <map>

using namespace VELTRA;
using Capture = VeltraTesting::LogCapture;

namespace {

// The Base64 text of update settings holding `values`.
std::string settingsText(const std::map<std::string, std::string>& values)
{
    // Using the factory gives the text the pieces and delimiters that the parser expects. Keys
    // missing from `values` stay unset, which lets a test see what the parser does without them.
    auto layer = UpdateSettingParser::CreateUpdateSettingPtr();
    for (const auto& [key, value] : values)
        layer->setString(key, value);
    return FastBase64::Encode(layer->toString());
}

// The parser is declared last because its initializer uses the two objects above it. It shares
// them with the test, so changes made through `config` or `value` after construction count. With
// null as the last two arguments the parser still has a local layer of its own.
struct Fixture {
    explicit Fixture(bool userMayChooseUpdates)
    {
        config->UserUpdateAllowed(userMayChooseUpdates);
    }
    std::shared_ptr<ConfigSetting> config = std::make_shared<ConfigSetting>();
    std::shared_ptr<UpdateSetting> value = std::make_shared<UpdateSetting>();
    UpdateSettingParser parser{config, value, nullptr, nullptr};
};

const std::string kScrambled = UglyCryptor::Encrypt("pa55word");
const std::string kProxyScrambled = UglyCryptor::Encrypt("pr0xypass");

TEST(UpdateSettingParser, ServerTextFillsWhenTheUserMayNotChoose)
{
    Fixture f(false);
    // Set beforehand to show that a server text without a mode leaves the object's mode as it was.
    f.value->UpdateMode(UPDATE_MODE_DAILY);
    ASSERT_TRUE(f.parser.ParseHQSSigUpdateSetting(settingsText({{"UserName", "acme"},
                                                                 {"Password", kScrambled},
                                                                 {"ProxyActivated", "TRUE"},
                                                                 {"ProxyPort", "8080"},
                                                                 {"UpdateSource", "4"}})));
    EXPECT_EQ(f.value->Username(), "acme");
    EXPECT_EQ(f.value->Password(), kScrambled); // carried scrambled
    EXPECT_TRUE(f.value->UseProxy());
    EXPECT_EQ(f.value->ProxyPort(), 8080u);
    EXPECT_EQ(f.value->UpdateSource(), UPDATE_SOURCE_UPDATE_SERVERS); // 4 is not a source
    EXPECT_EQ(f.value->UpdateMode(), UPDATE_MODE_DAILY);              // no mode in the text

    // This text has no UserName, and filling from it empties the name that the first text had set.
    // That is why the name is "" at the end of the test, and neither "acme" nor "local".
    ASSERT_TRUE(f.parser.ParseHQSSigUpdateSetting(settingsText({{"UpdateSource", "1"}, {"UpdateMode", "1"}})));
    EXPECT_EQ(f.value->UpdateSource(), UPDATE_SOURCE_MANAGEMENT_SERVER);
    EXPECT_EQ(f.value->UpdateMode(), UPDATE_MODE_MANUAL);

    // A local text does not fill the value object while the server decides.
    ASSERT_TRUE(f.parser.ParseSigUpdateSetting(settingsText({{"UserName", "local"}})));
    EXPECT_EQ(f.value->Username(), "");
}

TEST(UpdateSettingParser, LocalTextReadsLocalOverServer)
{
    Fixture f(true);
    // The server text is stored although it fills nothing yet. Its port and region appear once a
    // local text arrives, while UserName, present in both, is taken from the local one.
    ASSERT_TRUE(f.parser.ParseHQSSigUpdateSetting(
        settingsText({{"ProxyPort", "8080"}, {"UserName", "server"}, {"Region", "eu"}})));
    EXPECT_EQ(f.value->ProxyPort(), 0u); // a server text alone changes nothing here
    // Unlike a server text, a local text does not keep this mode when neither layer names one: the
    // object goes from daily to hourly.
    f.value->UpdateMode(UPDATE_MODE_DAILY);

    ASSERT_TRUE(f.parser.ParseSigUpdateSetting(
        settingsText({{"UserName", "local"}, {"MultiDeviceUrl", "https://md.example"}, {"UpdateSource", "3"}})));
    EXPECT_EQ(f.value->Username(), "local");
    EXPECT_EQ(f.value->Region(), "eu");
    EXPECT_EQ(f.value->ProxyPort(), 8080u);
    EXPECT_EQ(f.value->UpdateMode(), UPDATE_MODE_HOURLY); // no mode anywhere: 2
    EXPECT_EQ(f.value->UpdateSource(), UPDATE_SOURCE_BOTH);
    EXPECT_EQ(f.value->MultiDeviceURL(), "https://md.example");
}

TEST(UpdateSettingParser, WritesTheValueObjectBackAndRoundTrips)
{
    Fixture f(true);
    f.value->Username("acme");
    f.value->Password(kScrambled);
    f.value->UseProxy(true);
    f.value->ProxyAddress("proxy.example");
    f.value->ProxyPort(3128);
    f.value->ProxyUsername("puser");
    f.value->ProxyPassword(kProxyScrambled);
    f.value->UpdateSource(UPDATE_SOURCE_BOTH);
    f.value->UpdateMode(UPDATE_MODE_DAILY);
    f.value->UpdateTime("0330");
    // Set only to prove that the write-back leaves this field out; the second parser reads it as
    // empty.
    f.value->MultiDeviceURL("not written");
    const std::string text = f.parser.SigUpdateSettingToString();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(f.parser.LocalLayer()->getString("ProxyUserName", ""), "puser");
    // The text is decoded first, since a plain password would not be recognizable in its Base64
    // form.
    EXPECT_EQ(FastBase64::Decode(text).find("pa55word"), std::string::npos);

    // A second fixture has its own value object and layers, so whatever it holds afterwards came
    // from the text.
    Fixture other(true);
    ASSERT_TRUE(other.parser.ParseSigUpdateSetting(text));
    EXPECT_EQ(other.value->Username(), "acme");
    EXPECT_EQ(other.value->Password(), kScrambled);
    EXPECT_EQ(UglyCryptor::Decrypt(other.value->ProxyPassword()), "pr0xypass");
    EXPECT_TRUE(other.value->UseProxy());
    EXPECT_EQ(other.value->ProxyAddress(), "proxy.example");
    EXPECT_EQ(other.value->ProxyPort(), 3128u);
    EXPECT_EQ(other.value->UpdateSource(), UPDATE_SOURCE_BOTH);
    EXPECT_EQ(other.value->UpdateMode(), UPDATE_MODE_DAILY);
    EXPECT_EQ(other.value->UpdateTime(), "0330");
    EXPECT_EQ(other.value->MultiDeviceURL(), "");
}

TEST(UpdateSettingParser, NoWriteBackWhenChangesAreNotAllowed)
{
    Fixture f(true);
    // This switch is separate from the fixture's flag: the flag selects who fills the value
    // object, this one stops the write-back.
    f.config->UserChangeAllowed(false);
    f.value->Username("acme");
    // Comparing the whole text catches a change to any key of the layer, not just to UserName.
    const std::string before = f.parser.LocalLayer()->toString();
    EXPECT_EQ(f.parser.SigUpdateSettingToString(), "");
    EXPECT_EQ(f.parser.LocalLayer()->toString(), before);

    // Without a config nothing can be written back and the value object is not filled, but a
    // parsed text still reaches the local layer.
    UpdateSettingParser noConfig(nullptr, f.value, nullptr, nullptr);
    EXPECT_EQ(noConfig.SigUpdateSettingToString(), "");
    EXPECT_TRUE(noConfig.ParseSigUpdateSetting(settingsText({{"UserName", "x"}}))); // stored, nothing filled
    EXPECT_EQ(noConfig.LocalLayer()->getString("UserName", ""), "x");
}

struct Bad {
    const char* name;
    std::string text;
};
void PrintTo(const Bad& c, std::ostream* os) { *os << c.name; }
class UpdateSettingBadInput : public ::testing::TestWithParam<Bad> {};

TEST_P(UpdateSettingBadInput, LeavesLayersAndValuesAlone)
{
    Fixture f(false);
    // With the flag at false this fills the value object, so there is a name that a refused text
    // could damage.
    ASSERT_TRUE(f.parser.ParseHQSSigUpdateSetting(settingsText({{"UserName", "kept"}})));
    // The later checks compare pointers: a refused text must not put a new layer in place of the
    // old one.
    auto server = f.parser.ServerLayer();
    auto local = f.parser.LocalLayer();
    EXPECT_FALSE(f.parser.ParseHQSSigUpdateSetting(GetParam().text));
    EXPECT_FALSE(f.parser.ParseSigUpdateSetting(GetParam().text));
    EXPECT_EQ(f.parser.ServerLayer(), server);
    EXPECT_EQ(f.parser.LocalLayer(), local);
    EXPECT_EQ(f.value->Username(), "kept");
}

// The cases go from no text at all, through text that is not Base64 and a text of two pieces where
// account, proxy and update settings make three, to three pieces that are not JSON.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateSettingBadInput,
                         ::testing::Values(Bad{"empty", ""}, Bad{"notBase64", "@@"},
                                           Bad{"twoPieces", FastBase64::Encode("{}" + std::string(combinedSettingsDelimiter) + "{}")},
                                           Bad{"notJson", FastBase64::Encode("a==VELTRA=COMBINATEDSETTING=VELTRA==b==VELTRA=COMBINATEDSETTING=VELTRA==c")}),
                         [](const ::testing::TestParamInfo<Bad>& info) { return info.param.name; });

// No log line, at any level, shows a password value, scrambled or not.
TEST(UpdateSettingParser, PasswordsNeverReachTheLog)
{
    Capture capture("UpdateSettingParser");
    Fixture f(true);
    // The same passwords go through both parse methods and the write-back, so the log lines of
    // each path are covered.
    const std::string withSecrets = settingsText({{"Password", kScrambled}, {"ProxyPassword", kProxyScrambled}});
    ASSERT_TRUE(f.parser.ParseHQSSigUpdateSetting(withSecrets));
    ASSERT_TRUE(f.parser.ParseSigUpdateSetting(withSecrets));
    ASSERT_FALSE(f.parser.SigUpdateSettingToString().empty());
    // A refused text is logged as well.
    const std::string refused = FastBase64::Encode(R"({"Password":")" + kScrambled + R"("})");
    // The refused text is valid JSON that holds a password, but it is one piece instead of three,
    // so both methods turn it down and log that.
    EXPECT_FALSE(f.parser.ParseSigUpdateSetting(refused));
    EXPECT_FALSE(f.parser.ParseHQSSigUpdateSetting(refused));

    // Without a minimum number of lines the checks for missing secrets would also pass on an empty
    // log.
    EXPECT_GE(capture.count(), 6u);
    for (const std::string& secret : {kScrambled, kProxyScrambled, std::string("pa55word"), std::string("pr0xypass")})
        EXPECT_FALSE(capture.containsPart(secret)) << secret;
    // Shows that settings are logged with the value masked, and not just left out.
    EXPECT_TRUE(capture.containsPart("Password=****"));
    // Texts from peers are logged by their size only.
    EXPECT_TRUE(capture.containsPart(
        "<" + std::to_string((R"({"Password":")" + kScrambled + R"("})").size()) + " bytes> parse failed."));
}

} // namespace
