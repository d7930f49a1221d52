// The plug-ins' report lines as the daemon's report intake hands them over.
#include "pluginsintf/PluginsReportsReg.h"
#include "pluginsintf/VLICAPReportHandler.h"
#include "pluginsintf/VLSpamReportHandler.h"

#include "testing/LogCapture.h"
#include "testing/ReportText.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"

#include <gtest/gtest.h>


using namespace VELTRA;

namespace {

using VeltraTesting::ReportText;

// One web filter event and the report text it must give. The expected text has DATE where the
// report holds the time, which differs from run to run.
struct IcapCase {
    const char* name;
    std::string json;
    std::string expected;
};

TEST(VLICAPReportHandler, ReportsOfTheWebFilter)
{
    const std::string url = "http://example.test/page";
    // The virus cases expect state 29, which addVirInfoToReport sets itself, not the 2 that
    // getStateFromStr holds for the same reason. Cases whose text parses keep a date even without
    // a usable reason; the two that fail to parse have none, because fromReportStr returns before
    // adding it. The million open brackets must end as an ordinary parse error: with a recursive
    // parser each bracket would take stack.
    const IcapCase cases[] = {
        {"virus with a finding",
         R"({"reason":"virus","info":"INFECTED\tEngineA : /x : EICAR-Test-File","user_name":"ann"})",
         "ReportType=5 Date=DATE Sender=8 State=29 UserName=ann FileName=" + url + " VirusName=EICAR-Test-File"},
        {"virus with a clean line", R"({"reason":"virus","info":"OK"})", "ReportType=5 Date=DATE Sender=8 State=29"},
        {"virus without info", R"({"reason":"virus"})", "ReportType=5 Date=DATE Sender=8 State=29"},
        {"mime blocked, empty user, client address",
         R"({"reason":"mime_blocked","user_name":"","client_ip":"10.1.2.3"})",
         "ReportType=6 Date=DATE Sender=8 State=87 UserName=10.1.2.3 BlockedReason=2 URL=" + url},
        {"malware", R"({"reason":"malware"})", "ReportType=6 Date=DATE Sender=8 State=30 BlockedReason=2 URL=" + url},
        {"client address blocked", R"({"reason":"client_ip_blocked"})",
         "ReportType=6 Date=DATE Sender=8 State=88 BlockedReason=2 URL=" + url},
        {"domain blocked", R"({"reason":"domain_blocked"})",
         "ReportType=6 Date=DATE Sender=8 State=86 BlockedReason=2 URL=" + url},
        {"administrator rule", R"({"reason":"admin_blocked"})",
         "ReportType=6 Date=DATE Sender=8 State=86 BlockedReason=2 URL=" + url},
        {"unknown reason", R"({"reason":"weather"})",
         "ReportType=6 Date=DATE Sender=8 State=30 BlockedReason=2 URL=" + url},
        {"virus spelt with a capital", R"({"reason":"Virus"})",
         "ReportType=6 Date=DATE Sender=8 State=30 BlockedReason=2 URL=" + url},
        {"reason that is no string", R"({"reason":5,"user_name":7,"client_ip":"1.1.1.1"})",
         "Date=DATE Sender=8 UserName=1.1.1.1"},
        {"empty object", "{}", "Date=DATE Sender=8"},
        {"top level is no object", "[1,2]", "Date=DATE Sender=8"},
        {"syntax error", R"({"reason":)", "ReportType=100 Sender=8 State=32"},
        {"nested without end", std::string(1000000, '['), "ReportType=100 Sender=8 State=32"},
    };
    for (const auto& c : cases) {
        VLICAPReportHandler handler;
        // The whole text is compared, so a key that should have been left out fails the case as
        // well as a wrong value.
        EXPECT_EQ(ReportText(handler.fromReportStr("c-icap-report", url, c.json)), c.expected) << c.name;
    }
    // Set up after the table, so the message has to come from the "{" below and not from the
    // failing texts among the cases.
    VeltraTesting::LogCapture log("vlpluginsintf.APluginReportsHandler");
    VLICAPReportHandler().fromReportStr("c-icap-report", url, "{");
    EXPECT_TRUE(log.contains(" doc parse for VLICAP report failed."));
}

// Asks for the codes directly, because fromReportStr passes the virus reason to neither method:
// the 2 and the 1 expected here never show in the reports above.
TEST(VLICAPReportHandler, StateAndBlockedCodes)
{
    VLICAPReportHandler handler;
    EXPECT_EQ(handler.getStateFromStr("virus"), 2u);
    EXPECT_EQ(handler.getBlockedEnumFromStr("virus"), 1u);
    EXPECT_EQ(handler.getBlockedEnumFromStr("malware"), 2u);
    EXPECT_EQ(handler.toProtoSerRepRecord("any\ttext"), "any\ttext");
}

TEST(VLSpamReportHandler, ReportsInTheSettingsTextForm)
{
    VLSpamReportHandler handler;
    auto report = VLSpamReportHandler::new_report();
    report->setEnum("ReportType", 3);
    report->setString("SenderEmail", "a@example.test");
    // The tab puts a control character inside a value through the round trip.
    report->setString("EmailSubject", "hello\tworld");
    const std::string text = handler.to_string(report);
    auto read = handler.fromReportStr("MAILSCAN", "ignored", text);
    // Has to stop the test on null, since the next line dereferences the result.
    ASSERT_TRUE(read);
    // Reading and writing again must reproduce the text exactly, which covers every key set above
    // without comparing them one by one.
    EXPECT_EQ(read->toString(), text);
    EXPECT_EQ(handler.to_string(nullptr), "");
    EXPECT_EQ(handler.toProtoSerRepRecord(text), text);
    EXPECT_TRUE(std::dynamic_pointer_cast<RepeatedSetting>(VLSpamReportHandler::new_reportList()));

    VeltraTesting::LogCapture log("vlpluginsintf.APluginReportsHandler");
    // Failure is a null pointer here, whereas the web filter handler returns a report of type
    // InvalidReport.
    EXPECT_FALSE(handler.fromReportStr("MAILSCAN", "x", "not the settings form"));
    EXPECT_TRUE(log.contains("VLSpamReportHandler::from_string: Failed parsing Report string"));
}

TEST(PluginsReportsReg, TheTwoPlugInsAreRegisteredFromTheStart)
{
    // Nothing is registered in this test first, so both names must already be known to the
    // instance.
    auto& registry = PluginsReportsReg::instance();
    // The cast checks which handler the name leads to, not merely that one was created.
    EXPECT_TRUE(std::dynamic_pointer_cast<VLSpamReportHandler>(registry.create("MAILSCAN")));
    EXPECT_TRUE(std::dynamic_pointer_cast<VLICAPReportHandler>(registry.create("c-icap-report")));
    // Names are matched with their case: "MAILSCAN" above gives a handler, "mailscan" gives none.
    EXPECT_FALSE(registry.create("mailscan"));
    EXPECT_FALSE(registry.create("SOD-1"));
    EXPECT_FALSE(registry.find(""));
}

} // namespace
