/*
 * Tests how a list of engine states or a single program state, each as Base64 text, is condensed
 * into one status object and written back. The engine list holds several JSON elements joined by a
 * delimiter; the parser composes a version for each engine from its version and signature stamp
 * and takes status and time from engine A. Refused texts must leave the status object as it was.
 */
#include "vlavclientintf/UpdateStatusSettingParser.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

using namespace VELTRA;

namespace {

const std::string R = repeateddelimiter;

std::string b64(const std::string& text) { return FastBase64::Encode(text); }

// The value object is declared first because the parser is constructed with it; both share it, so
// tests read results there.
struct Fixture {
    std::shared_ptr<UpdateStatusSetting> value = std::make_shared<UpdateStatusSetting>();
    UpdateStatusSettingParser parser{value, nullptr, nullptr};
};

TEST(UpdateStatusSettingParser, CondensesTheEngineList)
{
    Fixture f;
    // Engine A has a signature stamp and engine B has none, so only A's version gets a suffix:
    // "25.1" and "s7" become "25.1(s7)", while B keeps "9".
    const std::string engines =
        R"({"LastSuccessfulUpdateTimeStamp":"1700000000","MAPSETTINGSUPDATETIMESTAMP":"1","Name":"EngineA",)"
        R"("SignatureTimeStamp":"s7","Status":"3","Version":"25.1"})" +
        R + R"({"MAPSETTINGSUPDATETIMESTAMP":"1","Name":"EngineB","Status":"9","Version":"9"})";
    ASSERT_TRUE(f.parser.ParseSigUpdateStatus(b64(engines)));
    EXPECT_EQ(f.value->VersionEngineA(), "25.1(s7)");
    EXPECT_EQ(f.value->VersionEngineB(), "9");
    EXPECT_EQ(f.value->StatusUpdateDB(), 3);              // engine A alone
    EXPECT_EQ(f.value->LastUpdateDB(), "1700000000");     // engine B has none

    // Written back: names, composed versions and the shared time; other keys travel on.
    const std::string written = FastBase64::Decode(f.parser.UpdateStatusSettingToString());
    // Read back with the general list class, which shows each element, while the value object
    // holds only the condensed state.
    RepeatedSetting back(UpdateStatusSettingKeys);
    ASSERT_TRUE(back.fromString(written));
    ASSERT_EQ(back.getSettingsCount(), 2u);
    EXPECT_EQ(back.getRepeatedString("Name", 1, ""), "EngineB");
    EXPECT_EQ(back.getRepeatedString("Version", 0, ""), "25.1(s7)");
    // Engine B came without a time and gets the shared one on writing. Its status stays 9 although
    // the value object holds 3, because only names, versions and the time are written over the
    // elements.
    EXPECT_EQ(back.getRepeatedString("LastSuccessfulUpdateTimeStamp", 1, ""), "1700000000");
    EXPECT_EQ(back.getRepeatedString("Status", 1, ""), "9");

    // Parsing the written text appends the stamp again, as the composed version is now
    // the element's version.
    Fixture again;
    ASSERT_TRUE(again.parser.ParseSigUpdateStatus(b64(written)));
    EXPECT_EQ(again.value->VersionEngineA(), "25.1(s7)(s7)");
}

TEST(UpdateStatusSettingParser, EngineVersionNeedsAVersion)
{
    auto status = UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    status->setRepeatedString("SignatureTimeStamp", 0, "s1");
    // A signature stamp alone gives an empty version, not "(s1)".
    EXPECT_EQ(UpdateStatusSettingParser::ParseEngineVersionWithIndex(status, 0), "");
    status->setRepeatedString("Version", 0, "7");
    EXPECT_EQ(UpdateStatusSettingParser::ParseEngineVersionWithIndex(status, 0), "7(s1)");
    // Only element 0 exists; an index past the end gives an empty text and no exception.
    EXPECT_EQ(UpdateStatusSettingParser::ParseEngineVersionWithIndex(status, 3), "");
}

TEST(UpdateStatusSettingParser, ProgramStatus)
{
    Fixture f;
    // The program state is a single element, and its negative status must keep its sign.
    ASSERT_TRUE(f.parser.ParsePgmUpdateStatus(
        b64(R"({"LastSuccessfulUpdateTimeStamp":"t9","MAPSETTINGSUPDATETIMESTAMP":"1","Status":"-2"})")));
    EXPECT_EQ(f.value->StatusUpdateDB(), -2);
    EXPECT_EQ(f.value->LastUpdateDB(), "t9");
    // Refused (older stamp than the object now holds): nothing changes.
    EXPECT_FALSE(f.parser.ParsePgmUpdateStatus(b64(R"({"MAPSETTINGSUPDATETIMESTAMP":"1","Status":"5"})")));
    EXPECT_EQ(f.value->StatusUpdateDB(), -2);
    // This fails while decoding or parsing, before any stamp could be compared, and must leave the
    // time alone too.
    EXPECT_FALSE(f.parser.ParsePgmUpdateStatus(b64("not json")));
    EXPECT_EQ(f.value->LastUpdateDB(), "t9");
}

struct BadInput {
    const char* name;
    std::string text;
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class UpdateStatusBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(UpdateStatusBadInput, IsRefusedAndChangesNothing)
{
    Fixture f;
    // Values other than the defaults, so that a reset by a refused text would show.
    f.value->StatusUpdateDB(4);
    f.value->VersionEngineA("1");
    EXPECT_FALSE(f.parser.ParseSigUpdateStatus(GetParam().text));
    EXPECT_FALSE(f.parser.ParsePgmUpdateStatus(GetParam().text));
    EXPECT_EQ(f.value->StatusUpdateDB(), 4);
    EXPECT_EQ(f.value->VersionEngineA(), "1");
}

// In the last case "QUJD" is a complete Base64 group of four characters for three bytes, but the
// lone "Q" after the line feed carries just six bits and cannot form a byte. The good first group
// must not be taken on its own.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateStatusBadInput,
                         ::testing::Values(BadInput{"empty", ""}, BadInput{"notBase64", "@@@"},
                                           BadInput{"incompleteGroup", "QUJD\nQ"}),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

TEST(UpdateStatusSettingParser, WithoutValueObjectEverythingFails)
{
    // With no value object to fill or read, parsing and writing report failure instead of using
    // the null pointer, while the status settings themselves are still available.
    UpdateStatusSettingParser parser(nullptr, nullptr, nullptr);
    EXPECT_FALSE(parser.ParseSigUpdateStatus(b64("{}")));
    EXPECT_FALSE(parser.ParsePgmUpdateStatus(b64("{}")));
    EXPECT_EQ(parser.UpdateStatusSettingToString(), "");
    EXPECT_NE(parser.SigUpdateStatus(), nullptr);
}

} // namespace
