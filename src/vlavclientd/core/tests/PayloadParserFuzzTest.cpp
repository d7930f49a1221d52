// The parsers that take what a peer sends on the command socket, fed with mutated
// requests and settings texts: none may crash, hang or throw, and the ones that answer
// with a text answer with one that is whole. The sanitizer build checks every access.
// VELTRA_FUZZ_ITERATIONS raises the count for a longer run by hand.
#include "vlavclientd/PasswordView.h"
#include "vlavclientd/SocketDispatcher.h"

#include "testing/FuzzDriver.h"
#include "testing/LogCapture.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/PasswordForms.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavclientintf/ScanProfileSettingParser.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavclientintf/UpdateStatusSetting.h"
#include "vlavclientintf/UpdateStatusSettingParser.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace VELTRA;
using VeltraTesting::FuzzOptions;
using VeltraTesting::RunMutationFuzz;

namespace {

const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
const std::string R = "==VELTRA=REPEATEDSETTING=VELTRA==";

// Enough to run each target five thousand times within a few seconds, also in the
// sanitizer build.
FuzzOptions Options()
{
    FuzzOptions options;
    options.iterations = 5000;
    options.maxSize = 2048;
    options.dictionary = {C, R, "\"OptionPassword\"", "\"Password\"", "\"ProxyPassword\"", "\"MAPSETTINGSUPDATETIMESTAMP\"",
                          "\"MAPSETTINGSREMOVEVALUEKEY\"", "\"ProfileID\"", "\"ExcludePaths\"", ":", "{", "}", "\"",
                          "\\\"", "\\u0000", "TRUE", "4294967296", "-1", PasswordForms::HashPrefix,
                          PasswordForms::Mask};
    return options;
}

// Parser messages are wanted neither on the console nor in memory.
class QuietParsers {
public:
    void clear() { m_capture.clear(); }

private:
    VeltraTesting::LogCapture m_capture{std::vector<std::string>{
        "vlavclientintf.MapSetting", "vlavclientintf.CombinedSetting", "ConfigSettingParser", "ScanProfileSettingParser",
        "UpdateSettingParser", "UpdateStatusSettingParser"}};
};

const std::vector<std::string> SettingsSeeds{
    "{}" + C + "{\"AllowUserSetting\":\"TRUE\",\"OptionPassword\":\"" + UglyCryptor::Encrypt("pw") + "\"}" + C +
        "{\"Enable\":\"FALSE\",\"DisableMinutes\":\"30\"}",
    "{\"MainHQS\":\"hqs.test:8443\",\"MAPSETTINGSUPDATETIMESTAMP\":\"1700000000\"}" + C + "{}" + C + "{}",
    "{\"ProfileID\":\"SOA\",\"MaxFileSize\":\"1024\",\"ExcludePaths\":\"/a,/b\",\"MAPSETTINGSREMOVEVALUEKEY\":\"Heuristic\"}",
    "{\"UpdateMode\":\"1\",\"UpdateSource\":\"2\"}" + C + "{\"UserName\":\"bob\",\"Password\":\"" +
        PasswordForms::MaskedPassword() + "\"}" + C + "{\"ProxyPassword\":\"\",\"ProxyPort\":\"8080\"}",
    "{\"Name\":\"ZOVU\",\"Version\":\"1.2\"}" + R + "{\"Name\":\"BD\",\"Status\":\"3\"}",
    "{\"Name\":\"6\"}" + R + "{\"Name\":\"1\",\"Version\":\"15.5.1553\"}",
};

TEST(PayloadParserFuzz, CommandWordSplitTakesAnyRequest)
{
    std::vector<std::string> seeds;
    for (const auto& word : VLAVCLIENTCOMMANDKEYS)
        seeds.push_back(word + "payload\n" + FastBase64::Encode(SettingsSeeds[0]));
    FuzzOptions options = Options();
    for (const auto& word : VLAVCLIENTCOMMANDKEYS)
        options.dictionary.push_back(word);
    const auto runs = RunMutationFuzz(seeds, [](const std::string& request) {
        try {
            const auto parsed = SocketDispatcher::ParseCommand(request);
            // A recognised request splits into its whole word and the rest.
            const auto word = CommandWord(parsed.command);
            if (request.compare(0, word.size(), word) != 0)
                throw std::logic_error("word is not the request's beginning");
            if (!parsed.payload.empty() && request.substr(word.size()) != parsed.payload)
                throw std::logic_error("payload is not the rest of the request");
            // Every word has a bound for users, within the message framing's.
            const std::size_t user = SocketDispatcher::PayloadLimit(parsed.command, uid_t(65534));
            if (user == 0 || user > SocketDispatcher::PayloadLimit(parsed.command, uid_t(0)))
                throw std::logic_error("a user's bound is none or beyond root's");
        } catch (const std::invalid_argument&) {
            // no command word: refused, as it must be
        }
    }, options);
    EXPECT_GT(runs, seeds.size()); // mutated inputs ran as well
}

TEST(PayloadParserFuzz, SettingsParsersTakeAnyText)
{
    QuietParsers quiet;
    auto config = std::make_shared<ConfigSetting>();
    auto profile = std::make_shared<ScanProfileSetting>("SOA");
    auto update = std::make_shared<UpdateSetting>();
    auto status = std::make_shared<UpdateStatusSetting>();
    ConfigSettingParser configParser(config, nullptr, nullptr);
    ScanProfileSettingParser profileParser(config, profile, nullptr, nullptr);
    UpdateSettingParser updateParser(config, update, nullptr, nullptr);
    UpdateStatusSettingParser statusParser(status, nullptr, nullptr);
    std::size_t n = 0;
    RunMutationFuzz(SettingsSeeds, [&](const std::string& text) {
        // Both the Base64 form the socket carries and the raw text.
        for (const std::string& payload : {FastBase64::Encode(text), text}) {
            switch (n++ % 8) {
            case 0: configParser.ParseConfig(payload); break;
            case 1: configParser.ParseHQSConfig(payload); break;
            case 2: configParser.ParseStatus(payload); break;
            case 3: configParser.ParseModuleVersion(payload); break;
            case 4: profileParser.ParseConfig(ScanProfileSettingParser::ProfileTypeLocal, payload); break;
            case 5: updateParser.ParseSigUpdateSetting(payload); break;
            case 6: updateParser.ParseHQSSigUpdateSetting(payload); break;
            default: statusParser.ParseSigUpdateStatus(payload); break;
            }
        }
        quiet.clear();
    }, Options());
    // What the parsers kept still makes whole texts.
    EXPECT_FALSE(FastBase64::Decode(profileParser.ConfigToString("SOA")).empty());
    EXPECT_FALSE(FastBase64::Decode(configParser.ConfigToString()).empty());
}

TEST(PayloadParserFuzz, PasswordRewritingTakesAnyText)
{
    QuietParsers quiet;
    auto stored = ConfigSettingParser::CreateConfigSettingPointer();
    stored->setString(PasswordForms::OptionPasswordKey(), UglyCryptor::Encrypt("stored"));
    RunMutationFuzz(SettingsSeeds, [&](const std::string& text) {
        const auto kept = PasswordView::KeepUnchanged(text, stored.get());
        // Every password member of a rewritten text is left with no masked or hashed value.
        const auto again = kept ? PasswordForms::RewritePasswords(*kept, [](const std::string&, const std::string& v)
                                                                     -> std::optional<std::string> {
            if (PasswordForms::MeansUnchanged(v) && v != UglyCryptor::Encrypt("stored"))
                throw std::logic_error("a masked value survived");
            return v;
        })
                                : std::nullopt;
        (void)again;
        // A text taken apart once is taken apart again after masking.
        const auto masked = PasswordForms::RewritePasswords(
            text, [](const std::string&, const std::string& v) -> std::optional<std::string> {
                return v.empty() ? v : PasswordForms::MaskedPassword();
            });
        if (masked.has_value() != kept.has_value())
            throw std::logic_error("the text is taken apart only once");
        quiet.clear();
    }, Options());
}

} // namespace
