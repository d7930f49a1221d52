// The report upload: how a report becomes its message, and how pages go to the test
// management server, page by page up to the limit, kept when the server refuses them.
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/ReportModule.h"
#include "vlb2bclientd/SettingsManager.h"

#include "vlb2bclientdtest/FakeConnectionModule.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

using namespace B2B;
using FakeConnection = AgentTest::FakeConnectionModule;
using VeltraTesting::HttpAnswer;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::TestHttpsServer;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

using Keys = std::map<std::string, std::string>;

// Values are given as text even for numbers and enumerations; ToMessage reads them through the
// typed getters, so "1" arrives as the value 1, as it would from a page.
std::shared_ptr<VELTRA::ISettings> Report(const Keys& keys)
{
    auto report = std::make_shared<VELTRA::MapSetting>(VELTRA::ReportKeys);
    for (const auto& [key, value] : keys)
        report->setString(key, value);
    return report;
}

TEST(ReportMessage, FieldsFollowTheReportKeys)
{
    // Each case pairs the keys of a report with its own checks, and the name appears in the trace
    // of a failure, since all cases run through the same loop.
    struct Case {
        const char* name;
        Keys keys;
        std::function<void(const ReportMsg&)> check;
    };
    const std::vector<Case> cases = {
        {"detection with an empty quarantine file",
         {{"ReportType", "1"}, {"FileName", "/tmp/x"}, {"VirusName", "EICAR"}, {"Date", "2025-01-31T10:00:00Z"}},
         [](const ReportMsg& m) {
             ASSERT_TRUE(m.has_avr());
             EXPECT_EQ(m.avr().file_name(), "/tmp/x");
             EXPECT_EQ(m.avr().virus_name(), "EICAR");
             // Presence and value are checked apart: the field is sent although it is empty, and
             // `quarantined` follows from that emptiness.
             EXPECT_TRUE(m.avr().has_quar_file());
             EXPECT_EQ(m.avr().quar_file(), "");
             EXPECT_FALSE(m.avr().quarantined());
             EXPECT_EQ(m.date(), "2025-01-31T10:00:00Z");
             EXPECT_EQ(m.engine(), pb::ENGINE_TYPE_A); // "Engines" missing
             EXPECT_FALSE(m.has_wfr());
             EXPECT_FALSE(m.has_sfr());
         }},
        {"quarantined",
         {{"ReportType", "1"}, {"FileName", "/tmp/x"}, {"QuarantineFile", "/q/1"}, {"Engines", "2"}},
         [](const ReportMsg& m) {
             EXPECT_TRUE(m.avr().quarantined());
             EXPECT_EQ(m.engine(), pb::ENGINE_TYPE_B);
         }},
        {"no file name: no avr", {{"ReportType", "1"}, {"VirusName", "EICAR"}},
         [](const ReportMsg& m) { EXPECT_FALSE(m.has_avr()); }},
        {"blocked url",
         {{"ReportType", "4"}, {"BlockedReason", "2"}, {"URL", "http://bad.example/"}},
         [](const ReportMsg& m) {
             EXPECT_EQ(m.wfr().url(), "http://bad.example/");
             EXPECT_EQ(m.wfr().blocked_reason(), 2);
             // The blocked reason is copied into the mail part as well, though nothing else of a
             // mail is known; the next check makes sure that no sender is invented along with it.
             EXPECT_EQ(m.sfr().blocked_reason(), 2);
             EXPECT_FALSE(m.sfr().has_from_sender());
         }},
        {"mail",
         {{"ReportType", "3"}, {"SenderEmail", "a@b"}, {"ReceiptEmail", "c@d"}, {"EmailSubject", "hi"}},
         [](const ReportMsg& m) {
             // Only SenderEmail was given. The two sender fields are set as a pair, so from_sender
             // is empty here.
             EXPECT_EQ(m.sfr().from_sender(), "");
             EXPECT_EQ(m.sfr().sender_email(), "a@b");
             ASSERT_EQ(m.sfr().rcpt_email_size(), 1);
             EXPECT_EQ(m.sfr().email_subject(), "hi");
             EXPECT_FALSE(m.has_wfr());
         }},
        {"unknown engine and blocked reason are left out",
         {{"ReportType", "1"}, {"Engines", "77"}, {"BlockedReason", "999"}},
         [](const ReportMsg& m) {
             // An unknown engine differs from a missing one: "77" leaves the field unset, whereas
             // the first case falls back to the default. The rejected reason must not create an
             // empty wfr or sfr either.
             EXPECT_FALSE(m.has_engine());
             EXPECT_FALSE(m.has_wfr());
             EXPECT_FALSE(m.has_sfr());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = ReportModule::ToMessage(*Report(c.keys));
        // Ends the test here if a message is missing, because the lines below dereference it.
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->has_type());
        c.check(*message);
    }
    // An unknown type drops the report as a whole, even though its file name alone would have
    // filled an avr part.
    EXPECT_FALSE(ReportModule::ToMessage(*Report({{"ReportType", "4711"}, {"FileName", "/x"}})));
    EXPECT_FALSE(ReportModule::ToMessage(*Report({{"FileName", "/x"}}))); // no type at all
}


// Runs the real module with a fake connection module, so only the session is supplied by the test
// while pages, settings and posts are genuine. The host is declared after the server and the
// temporary root and is therefore destroyed before them.
class ReportUpload : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    ReportUpload()
    {
        // The session is a static member of the fake module. It is set before InitModules and
        // released in the destructor, so it does not outlast the server it points to.
        FakeConnection::session = std::make_shared<VELTRA::HQSSrvConnection>("localhost", true, server.port());
        hqs.acceptToken("t");
        // The port is known only once the server runs, so the file is written here, before
        // InitModules.
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = localhost:" + std::to_string(server.port()) +
                                                  "\nToken = Bearer t\n");
        host.InitModules();
        // Borrowed from the host, which keeps the module alive for the length of the test.
        module = dynamic_cast<ReportModule*>(host.get_module_from_id(ModuleId::RPRT).get());
    }
    ~ReportUpload() override { FakeConnection::session.reset(); }

    // A page of `count` reports named "<tag>-<i>" (file names), or raw content.
    void Page(const std::string& name, int count, const std::string& tag)
    {
        // A page is a run of Base64 records, each closed by '\x18', the last one included. A count
        // of 0 gives an empty file.
        std::string content;
        for (int i = 0; i < count; ++i)
            content += VELTRA::FastBase64::Encode(
                           Report({{"ReportType", "1"}, {"FileName", tag + "-" + std::to_string(i)}})->toString()) +
                       '\x18';
        root.writeFile("/var/log/veltra/" + name, content);
    }
    bool PageExists(const std::string& name) const
    {
        return Poco::File(root("/var/log/veltra/" + name)).exists();
    }
    std::vector<std::string> Uploaded() const
    {
        std::vector<std::string> names;
        // Lists the file names in order of arrival. Uploads that the server refused are included,
        // which is why the refusal test sees some names twice.
        for (const auto& upload : hqs.reportUploads())
            for (const auto& bytes : upload.ser_reports()) {
                ReportMsg report;
                report.ParseFromString(bytes);
                names.push_back(report.avr().file_name());
            }
        return names;
    }

    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust{*s_ca};
    TestHttpsServer server{*s_ca};
    ManagementServerScenario hqs{server};
    B2BHost host{{&module_factory<ReportModule>, &module_factory<FakeConnection>},
                 std::make_shared<SettingsManager>()};
    ReportModule* module = nullptr;
};

TEST_F(ReportUpload, PagesGoOutOneByOneUpToTheLimit)
{
    Page("report-20240101-0001.lst", 60, "a");
    Page("report-20240101-0002.lst", 60, "b");
    Page("report-20240102-0001.lst", 60, "c");
    EXPECT_TRUE(module->sync_setting());
    // The default limit is 100: after page "a" the sum is 60 and the loop goes on, after "b" it is
    // 120 and the loop stops. Page "c" is neither posted nor deleted.
    ASSERT_EQ(hqs.reportUploads().size(), 2u);
    EXPECT_EQ(hqs.reportUploads()[0].ser_reports_size(), 60);
    const auto names = Uploaded();
    EXPECT_EQ(names.front(), "a-0");
    EXPECT_EQ(names.back(), "b-59");
    EXPECT_FALSE(PageExists("report-20240101-0001.lst"));
    EXPECT_FALSE(PageExists("report-20240101-0002.lst"));
    EXPECT_TRUE(PageExists("report-20240102-0001.lst"));
    // The next synchronisation takes the last page; being the only one, a newer page of
    // today is started first, and it stays for the daemon.
    EXPECT_TRUE(module->sync_setting());
    EXPECT_EQ(Uploaded().back(), "c-59");
    EXPECT_FALSE(PageExists("report-20240102-0001.lst"));
    std::vector<std::string> left;
    Poco::File(root("/var/log/veltra")).list(left);
    // rfind with position 0 tests for a prefix, so a page set aside under "unreadable-" would not
    // be counted.
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind("report-", 0) == 0; }),
              1);
}

TEST_F(ReportUpload, RefusedPageStaysAndGoesOutNextTime)
{
    Page("report-20240101-0001.lst", 3, "a");
    Page("report-20240101-0002.lst", 3, "b");
    // Applies to one request only, so the synchronisation after it meets a server that accepts
    // again.
    server.answerNext(ManagementServerScenario::ReportPath, HttpAnswer::Status(500, "down"));
    // The refusal ends the whole synchronisation. Page "b" is not tried, which keeps the pages in
    // order.
    EXPECT_FALSE(module->sync_setting());
    EXPECT_TRUE(PageExists("report-20240101-0001.lst"));
    EXPECT_TRUE(module->sync_setting());
    // The first three names are the refused attempt, the next three the repeat of the same page;
    // "b" follows within the same second synchronisation.
    EXPECT_EQ(Uploaded(), (std::vector<std::string>{"a-0", "a-1", "a-2", "a-0", "a-1", "a-2", "b-0", "b-1", "b-2"}));
}

TEST_F(ReportUpload, LimitBelowOneReadsNoPageAndNoPageSendsNothing)
{
    EXPECT_TRUE(module->sync_setting());
    EXPECT_TRUE(hqs.reportUploads().empty());
    // The limit is read from this file through the settings manager, so a second host with a
    // manager of its own is built after the file exists.
    root.writeFile("/etc/veltra/b2bclient.ini", "MaxConcurrentDetectionSync = 0\n");
    B2BHost other{{&module_factory<ReportModule>, &module_factory<FakeConnection>},
                  std::make_shared<SettingsManager>()};
    other.InitModules();
    Page("report-20240101-0001.lst", 3, "a");
    EXPECT_TRUE(dynamic_cast<ReportModule*>(other.get_module_from_id(ModuleId::RPRT).get())->sync_setting());
    EXPECT_TRUE(hqs.reportUploads().empty());
    // A limit of 0 returns success before a page is loaded, so the page is left exactly as it was.
    EXPECT_TRUE(PageExists("report-20240101-0001.lst"));
    other.stop();
}

TEST_F(ReportUpload, PageWithoutAReadableRecordIsSetAsideAndHoldsNothingBack)
{
    // Three records, "!!!", an empty one and "###", none of which can be read. The page is not
    // empty on disk, and that is what separates it from a page still waiting for its first report.
    root.writeFile("/var/log/veltra/report-20240101-0001.lst", std::string("!!!\x18\x18###\x18"));
    Page("report-20240101-0002.lst", 2, "b");
    // This run sends nothing: setting the page aside makes SendReport return 0, which ends the
    // loop with success. Page "b" therefore goes out only in the second run.
    EXPECT_TRUE(module->sync_setting());
    EXPECT_TRUE(PageExists("unreadable-report-20240101-0001.lst"));
    EXPECT_TRUE(module->sync_setting());
    EXPECT_EQ(Uploaded(), (std::vector<std::string>{"b-0", "b-1"}));
    // A lone page of an earlier day that cannot be read: a newer page is started first,
    // then the old one goes aside; the new empty page stays for the daemon.
    root.writeFile("/var/log/veltra/report-20240102-0001.lst", "%%%\x18");
    EXPECT_TRUE(module->sync_setting());
    EXPECT_TRUE(PageExists("unreadable-report-20240102-0001.lst"));
}

TEST_F(ReportUpload, NoConnectionFailsTheUpload)
{
    // The host and its modules stay in place and only the session is gone, so sync_setting finds
    // the connection module but gets an empty connection. It fails before it touches a page.
    FakeConnection::session.reset();
    Page("report-20240101-0001.lst", 3, "a");
    EXPECT_FALSE(module->sync_setting());
    EXPECT_TRUE(PageExists("report-20240101-0001.lst"));
}

} // namespace
