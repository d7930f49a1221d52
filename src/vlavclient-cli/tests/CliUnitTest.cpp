// The pieces of the command-line client that need no daemon: the XML form of a result,
// the summary of the per-engine update status.
#include "vlavclientcli/CmdScanner.h"
#include "vlavclientcli/VLAVClientCLI.h"

#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <map>

using VELTRA::CmdScanner;
using VELTRA::VLAVClientCLI;

namespace {

std::string Strip(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\t')
            out += c;
    return out;
}

TEST(CmdScannerXml, OneObjectDocumentPerResult)
{
    struct Case {
        const char* line;
        const char* expected; // without white space
    };
    const Case cases[] = {
        {"OK", "<object><filename>/d/a.txt</filename><SoftwareStatus>0</SoftwareStatus></object>"},
        {"SKIP", "<object><filename>/d/a.txt</filename><SoftwareStatus>4</SoftwareStatus></object>"},
        // A file the scan server never answered.
        {"no answer given", "<object><filename>/d/a.txt</filename><SoftwareStatus>100</SoftwareStatus></object>"},
        {"INFECTED\tEngineB : /d/a.txt : EICAR-Test-File\tMD5Sum : 44d88612\tTimeStamp : 2026-12-16",
         "<object><filename>/d/a.txt</filename><result><engine>EngineB</engine><name>/d/a.txt</name>"
         "<virus>EICAR-Test-File</virus></result><md5>44d88612</md5><timestamp>2026-12-16</timestamp></object>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Strip(CmdScanner::XmlDocument("/d/a.txt", c.line)), c.expected) << c.line;
    // Markup in a file name stays text.
    EXPECT_EQ(Strip(CmdScanner::XmlDocument("/d/<b>&.txt", "OK")),
              "<object><filename>/d/&lt;b&gt;&amp;.txt</filename><SoftwareStatus>0</SoftwareStatus></object>");
    EXPECT_EQ(CmdScanner::XmlDocument("/d/a.txt", ""), "");
    // Pretty-printed, without an XML declaration.
    const std::string document = CmdScanner::XmlDocument("/d/a.txt", "OK");
    EXPECT_EQ(document.find("<?xml"), std::string::npos);
    EXPECT_NE(document.find("\n"), std::string::npos);
}

struct Engine {
    std::string lastSuccess; // empty: key left out
    int status = -1;         // -1: key left out
};

VLAVClientCLI::UpdateSummary Summarise(const std::vector<Engine>& engines)
{
    VELTRA::RepeatedSetting list(VELTRA::UpdateStatusSettingKeys);
    for (unsigned int i = 0; i < engines.size(); ++i) {
        list.setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(0), i, "engine" + std::to_string(i));
        if (!engines[i].lastSuccess.empty())
            list.setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), i, engines[i].lastSuccess);
        if (engines[i].status >= 0)
            list.setRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), i, engines[i].status);
    }
    return VLAVClientCLI::SummariseUpdateStatus(list);
}

TEST(LastUpdateSummary, LatestDateOfAllEnginesAndFirstNonZeroState)
{
    struct Case {
        std::vector<Engine> engines;
        std::string date;
        int state;
    };
    const Case cases[] = {
        {{{"2026-12-01T10:00:00", 2}, {"2026-12-03T09:00:00", 2}}, "2026-12-03T09:00:00", 2},
        {{{"2026-12-05T10:00:00", 0}, {"2026-12-03T09:00:00", 2}}, "2026-12-05T10:00:00", 2},
        {{{"", 1}, {"2026-12-03T09:00:00", 2}}, "2026-12-03T09:00:00", 1},
        {{{"", 0}, {"", 0}}, "", 0},
        // A text that does not read as a date is kept once it is there.
        {{{"yesterday", 0}, {"2026-12-03T09:00:00", 0}}, "yesterday", 0},
        {{{"", -1}, {"", 102}}, "", 102},
        // The daemon writes the zone letter of UTC after the seconds.
        {{{"2026-12-01T10:00:00Z", 2}, {"2026-12-03T09:00:00Z", 2}}, "2026-12-03T09:00:00Z", 2},
        {{{"2026-12-05T10:00:00Z", 0}, {"2026-12-03T09:00:00", 2}}, "2026-12-05T10:00:00Z", 2},
        {{{"2026-12-01T10:00:00", 0}, {"2026-12-03T09:00:00Z", 0}}, "2026-12-03T09:00:00Z", 0},
        // Another zone is no time of this form.
        {{{"2026-12-01T10:00:00+01:00", 0}, {"2026-12-03T09:00:00Z", 0}}, "2026-12-01T10:00:00+01:00", 0},
    };
    for (const auto& c : cases) {
        const auto summary = Summarise(c.engines);
        EXPECT_EQ(summary.date, c.date);
        EXPECT_EQ(summary.state, c.state);
    }
}

TEST(LastUpdateSummary, StateTexts)
{
    const std::map<int, std::string> texts{{0, "Not yet done."},
                                           {1, "Updating ..."},
                                           {2, "Finished successfully"},
                                           {3, ""},
                                           {99, "Updating ..."},
                                           {100, "Error while loading files"},
                                           {101, "No SigUpdate files on server"},
                                           {102, "Error while processing SigUpdate"},
                                           {-1, ""}};
    for (const auto& [state, text] : texts)
        EXPECT_EQ(VLAVClientCLI::UpdateStateText(state), text) << state;
}

// The daemon's rule for a user's update request: the management server's value when it
// sent one, else the local one; allowed when neither says anything.
TEST(SigUpdatePermission, TheManagementServersValueWinsOverTheLocalOne)
{
    const auto config = [](const char* allowUpdate) -> std::string {
        if (!allowUpdate)
            return "";
        auto layer = VELTRA::ConfigSettingParser::CreateConfigSettingPointer();
        if (*allowUpdate)
            layer->setBool(VELTRA::PermissionSettingKeys.at(2), std::string(allowUpdate) == "true");
        return VELTRA::FastBase64::Encode(layer->toString());
    };
    struct Case {
        const char* server; // null: no answer; empty: an answer without the value
        const char* local;
        bool allowed;
    };
    const Case cases[] = {
        {nullptr, nullptr, true},   {nullptr, "false", false}, {nullptr, "true", true}, {"", "false", false},
        {"", "", true},             {"false", "true", false},  {"true", "false", true}, {"false", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLAVClientCLI::UserMayUpdate(config(c.server), config(c.local)), c.allowed)
            << (c.server ? c.server : "none") << " / " << (c.local ? c.local : "none");
    EXPECT_TRUE(VLAVClientCLI::UserMayUpdate("not base64 at all", "%%%"));
}

} // namespace
