// The Amavis module: the server's mail-plug-in settings in the plug-in's files, when an
// answer is applied again, and the Amavis restart.
#include "vlb2bclientd/AmavisConfigHandler.h"
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"

#include "PluginTestSupport.h"

#include "vlb2bclientdtest/AgentProcess.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using VELTRA::AmavisConfigHandler;
using namespace PluginTest;

namespace {

using AmavisMsg = Proto::Linux::ConfModuleAmavisMsg;

// Gives each test its own file tree, a recorder in place of the command script and an initialised
// handler whose checker thread is already stopped. Tests can then count restarts through
// Calls(script) and compare the written files without a background pass in between.
class AmavisTest : public ::testing::Test {
protected:
    AmavisTest()
    {
        WriteRecorder(script);
        // Needed because a handler without init() accepts answers but writes nothing, as
        // BeforeInitNothingIsApplied shows.
        handler.init(&host);
        handler.stop(); // the checker is tested on its own
    }
    std::string file(const std::string& name) const { return root.readFile("/etc/veltra/amavis/" + name); }
    bool exists(const std::string& name) const { return Poco::File(root("/etc/veltra/amavis/" + name)).exists(); }

    // Declared first because the script path below is built from it, and so destroyed last, after
    // the handler that works in the tree.
    VeltraTesting::TempRoot root;
    const std::string script = root("/usr/sbin/vlcmds.sh");
    B2B::B2BHost host{{}, nullptr};
    AmavisConfigHandler handler;
};

// A message that touches every file the handler writes. Its values cover the special cases: an
// empty sender, disclaimers with and without a final newline, and spam levels that differ in
// action and reports.
AmavisMsg FullMessage()
{
    AmavisMsg message;
    message.set_enable_vir_scan(true);
    message.set_enable_spam_scan(false);
    message.set_max_mail_scan_size(4096);
    message.set_add_spam_hdr_all_mail("yes");
    message.set_local_domains("example.org");
    message.set_disclaimer_text("Hello");
    message.add_blacklist_senders("spam@example.com");
    // Must not show up as a blank line in sender_bl.conf.
    message.add_blacklist_senders("");
    message.add_blacklist_senders("junk@example.com");
    auto* av = message.mutable_av_handling_options();
    av->set_prepend_subject_mail("[VIRUS]");
    av->set_action(AmavisMsg::quarantine);
    // Ends in a newline already, unlike the other disclaimers, so it is expected back unchanged.
    av->set_disclaimer_text("Cleaned\n");
    struct Level {
        unsigned level;
        AmavisMsg::actionEnum action;
        bool reports;
    };
    // Levels 3 and 7 quarantine and report, 5 does neither. This lets the test tell the lowest
    // quarantine level and the list of reporting levels from a plain list of all levels.
    for (const Level& l : {Level{3, AmavisMsg::quarantine, true}, Level{5, AmavisMsg::mark, false},
                           Level{7, AmavisMsg::quarantine, true}}) {
        auto* option = message.add_spam_handling_options();
        option->set_level(l.level);
        option->mutable_handling()->set_action(l.action);
        option->mutable_handling()->set_enable_reports(l.reports);
        option->mutable_handling()->set_prepend_subject_mail("[SPAM" + std::to_string(l.level) + "]");
        option->mutable_handling()->set_disclaimer_text("level " + std::to_string(l.level));
    }
    return message;
}

TEST_F(AmavisTest, AnswerFillsEveryFileAndRestartsAmavis)
{
    // An existing file shows what survives an update: the unrelated key stays, while the old
    // minSpamLvl of 9 has to give way to 3.
    root.writeFile("/etc/veltra/amavis/hqs.cfg", "# comment\nkeptKey = kept\nminSpamLvl = 9\n");
    ::chmod(root("/etc/veltra/amavis/hqs.cfg").c_str(), 0640);
    ASSERT_TRUE(handler.update_setting(Answer(Proto::amavis, FullMessage())));

    const auto properties = AgentTest::ReadProperties(root("/etc/veltra/amavis/hqs.cfg"));
    // The whole map is compared, so an unexpected extra key fails too. Of the levels 3, 5 and 7,
    // those with reports give "3,7", and the lower of the two that quarantine gives minSpamLvl 3.
    EXPECT_EQ(properties, (std::map<std::string, std::string>{{"keptKey", "kept"},
                                                              {"policyMaxMailBytesToScan", "4096"},
                                                              {"addSpamHeadersToAllMsgs", "yes"},
                                                              {"enableVlAv", "true"},
                                                              {"enableVlSpamScan", "true"},
                                                              {"policySpamHandling_lvl3", "[SPAM3]"},
                                                              {"policySpamHandling_lvl5", "[SPAM5]"},
                                                              {"policySpamHandling_lvl7", "[SPAM7]"},
                                                              {"enableReports_lvl", "3,7"},
                                                              {"minSpamLvl", "3"},
                                                              {"prependToSubjectInInfectedMail", "[VIRUS]"},
                                                              {"quarantineVirus", "true"},
                                                              {"localDomains", "example.org"}}));
    // The mode set before the update is kept, whereas the newly created sender list below gets
    // 0644.
    EXPECT_EQ(Mode(root("/etc/veltra/amavis/hqs.cfg")), 0640u);
    EXPECT_EQ(file("sender_bl.conf"), "spam@example.com\njunk@example.com\n");
    EXPECT_EQ(file("sender_wl.conf"), "");
    // Text without a final newline gains "\r\n", and the same content goes to the .txt and .html
    // files.
    EXPECT_EQ(file("disclaimer.txt"), "Hello\r\n");
    EXPECT_EQ(file("disclaimer.html"), "Hello\r\n");
    EXPECT_EQ(file("virus-disclaimer.txt"), "Cleaned\n");
    EXPECT_EQ(file("virus-disclaimer.html"), "Cleaned\n");
    EXPECT_EQ(file("spam-disclaimer3.txt"), "level 3\r\n");
    EXPECT_EQ(file("spam-disclaimer5.txt"), "level 5\r\n");
    EXPECT_EQ(file("spam-disclaimer7.txt"), "level 7\r\n");
    EXPECT_EQ(Mode(root("/etc/veltra/amavis/sender_bl.conf")), 0644u);
    // One restart covers the whole answer, however many files changed.
    EXPECT_EQ(Calls(script), (std::vector<std::string>{"restart amavis"}));
}

TEST_F(AmavisTest, SameAnswerIsAppliedTwiceThenSkippedUntilAFileChanges)
{
    const auto answer = Answer(Proto::amavis, FullMessage());
    ASSERT_TRUE(handler.update_setting(answer));
    ASSERT_TRUE(handler.update_setting(answer)); // checksum 0 before: applied again
    ASSERT_TRUE(handler.update_setting(answer));
    // Three answers, two restarts: the first two were applied and the third was recognised as
    // already in place.
    EXPECT_EQ(Calls(script).size(), 2u);

    // A missing file must cause the same answer to be applied again, which brings the count to 3;
    // the next call finds everything restored and leaves it there.
    Poco::File(root("/etc/veltra/amavis/disclaimer.html")).remove();
    ASSERT_TRUE(handler.update_setting(answer));
    EXPECT_EQ(file("disclaimer.html"), "Hello\r\n");
    EXPECT_EQ(Calls(script).size(), 3u);
    ASSERT_TRUE(handler.update_setting(answer));
    EXPECT_EQ(Calls(script).size(), 3u);
}

TEST_F(AmavisTest, AnswerWithoutDisclaimersSettlesInsteadOfRestartingEveryTime)
{
    AmavisMsg message;
    message.set_enable_vir_scan(false);
    const auto answer = Answer(Proto::amavis, message);
    // Four equal answers may restart only twice. If files without disclaimer text always looked
    // changed, the count would be 4.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(handler.update_setting(answer));
    EXPECT_EQ(Calls(script).size(), 2u);
    EXPECT_EQ(file("disclaimer.txt"), "");
    // With no spam levels, the list of reporting levels is still written, as an empty value.
    EXPECT_EQ(AgentTest::ReadProperties(root("/etc/veltra/amavis/hqs.cfg")),
              (std::map<std::string, std::string>{{"enableVlAv", "false"}, {"enableReports_lvl", ""}}));
}

TEST_F(AmavisTest, DisclaimerRules)
{
    AmavisMsg message;
    message.set_disclaimer_text("Hello");
    ASSERT_TRUE(handler.UpdateDisclaimer(message, VELTRA::Amavis::DISCLAIMER_FILE_PATH,
                                         VELTRA::Amavis::DISCLAIMER_HTML_FILE_PATH));
    EXPECT_EQ(file("disclaimer.txt"), "Hello\r\n");
    // Empty text clears both files completely; no line ending is added to it.
    message.set_disclaimer_text("");
    handler.UpdateDisclaimer(message, VELTRA::Amavis::DISCLAIMER_FILE_PATH, VELTRA::Amavis::DISCLAIMER_HTML_FILE_PATH);
    EXPECT_EQ(file("disclaimer.txt"), "");
    EXPECT_EQ(file("disclaimer.html"), "");
    // An edited ".html" file beside an unchanged ".txt" file is restored as well.
    root.writeFile("/etc/veltra/amavis/disclaimer.txt", "Same\n");
    root.writeFile("/etc/veltra/amavis/disclaimer.html", "edited");
    message.set_disclaimer_text("Same\n");
    handler.UpdateDisclaimer(message, VELTRA::Amavis::DISCLAIMER_FILE_PATH, VELTRA::Amavis::DISCLAIMER_HTML_FILE_PATH);
    EXPECT_EQ(file("disclaimer.txt"), "Same\n");
    EXPECT_EQ(file("disclaimer.html"), "Same\n");
}

// The only quarantine level is 150, which is expected not to count for minSpamLvl, so the old
// value 4 is removed rather than kept. The level's own policy key is still written, empty because
// no subject prefix was set.
TEST_F(AmavisTest, NoQuarantineLevelRemovesMinSpamLevel)
{
    root.writeFile("/etc/veltra/amavis/hqs.cfg", "minSpamLvl = 4\nenableVlSpamScan = false\n");
    AmavisMsg message;
    auto* option = message.add_spam_handling_options();
    option->set_level(150);
    option->mutable_handling()->set_action(AmavisMsg::quarantine);
    ASSERT_TRUE(handler.UpdateAmavisConfig(message, VELTRA::Amavis::CFG_FILE_PATH));
    const auto properties = AgentTest::ReadProperties(root("/etc/veltra/amavis/hqs.cfg"));
    EXPECT_EQ(properties.count("minSpamLvl"), 0u);
    EXPECT_EQ(properties.at("enableVlSpamScan"), "false"); // absent field: left as it was
    EXPECT_EQ(properties.at("policySpamHandling_lvl150"), "");
}

TEST_F(AmavisTest, RestartFallsBackToAmavisd)
{
    VeltraTesting::LogCapture log("AmavisCfgHandler");
    // The first call exits with 2 and the second with 0, so the attempt under the name amavisd
    // saves the restart.
    SetExitCodes(script, {2, 0});
    EXPECT_TRUE(handler.RestartAmavisServer());
    EXPECT_TRUE(log.contains("restarting AMAVIS process failed. Error code -->2 {" + std::string(std::strerror(2)) +
                                 "}",
                             Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("Failed executing command \"restart amavis\"; Trying with amavisd"));
    // Now both names fail, and the result has to be false.
    SetExitCodes(script, {1});
    EXPECT_FALSE(handler.RestartAmavisServer());
    EXPECT_TRUE(log.contains("Failed executing command \"restart amavisd\"; user intervention required."));
    // The recorder keeps the calls of both runs, hence two pairs, each trying amavis before
    // amavisd.
    EXPECT_EQ(Calls(script),
              (std::vector<std::string>{"restart amavis", "restart amavisd", "restart amavis", "restart amavisd"}));
}

TEST_F(AmavisTest, AnswersWithoutUsableEntryChangeNothing)
{
    VeltraTesting::LogCapture log("AmavisCfgHandler");
    // The payload is valid but filed under another module's type, so there is no entry to apply.
    EXPECT_FALSE(handler.update_setting(Answer(Proto::icap, FullMessage())));
    B2B::ConfRespMsg broken;
    broken.add_modules()->set_type(Proto::amavis);
    // Each byte announces a further one and none follows, so protobuf cannot finish the first tag
    // and parsing fails.
    broken.mutable_modules(0)->set_conf("\xff\xff\xff");
    EXPECT_FALSE(handler.update_setting(broken));
    EXPECT_TRUE(log.contains("Failed setting configuration from HQS", Poco::Message::PRIO_ERROR));
    EXPECT_FALSE(exists("hqs.cfg"));
    EXPECT_TRUE(Calls(script).empty());
}

TEST_F(AmavisTest, BeforeInitNothingIsApplied)
{
    // A separate handler is needed because the fixture has already initialised its own.
    AmavisConfigHandler fresh;
    EXPECT_TRUE(fresh.update_setting(Answer(Proto::amavis, FullMessage())));
    EXPECT_FALSE(exists("hqs.cfg"));
}

// Uses no fixture, since that one stops its checker. The plug-in file is created only after
// init(), so the flag can turn true through a pass of the checker.
TEST(AmavisChecker, FollowsTheScannerModule)
{
    VeltraTesting::TempRoot root;
    AmavisConfigHandler::Options options;
    // A short interval lets a pass that missed the file be repeated quickly.
    options.checkMilliseconds = 20;
    AmavisConfigHandler handler(options);
    EXPECT_EQ(handler.get_type_id(), B2B::ModuleId::AMVS);
    handler.init(nullptr);
    root.writeFile(VELTRA::Amavis::AMAVIS_PLUGIN_SRC_PATH, "1;\n");
    // The deadline makes a checker that never notices the file fail the expectation below instead
    // of hanging the test; normally the loop ends as soon as the flag is set.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!handler.is_installed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(handler.is_installed());
    handler.stop();
}

} // namespace
