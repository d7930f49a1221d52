// The update page on the offscreen platform: the status display over a status the test
// fills as the message worker does, the folding sections, and what the controls send
// (a recording relay with no daemon behind it: the page's sends have no answer).
#include "vlavclientqt/UpdatePage.h"

#include "testing/CommandRelay.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/PasswordForms.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

namespace {

class UpdatePageTest : public ::testing::Test {
protected:
    void make(bool managed, Veltra::ProgramInfo::Layout layout = Veltra::ProgramInfo::Layout::Linux)
    {
        config->BusinessClientProbe([managed] { return managed; });
        page = std::make_unique<UpdatePage>(config, setting, status, nullptr, relay.path(), layout);
    }
    template <class W>
    W* child(const char* name)
    {
        auto* w = page->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString statusText() { return child<QLabel>("StatusLabel")->text(); }
    // The words the socket saw since the last call, after a marker that shows everything
    // before it arrived.
    std::vector<std::string> words()
    {
        EXPECT_TRUE(VELTRA::VLAVClientConnector(relay.path()).B2BPgmUpdateDone());
        std::vector<std::string> seen = relay.words();
        while (std::find(seen.begin(), seen.end(), "B2BPGMUPDATEDONE") == seen.end()) {
            if (!relay.waitForRequests(seen.size() + 1))
                break;
            seen = relay.words();
        }
        std::vector<std::string> result;
        for (const auto& word : seen)
            if (word != "B2BPGMUPDATEDONE" && word != "GETHQSSIGUPDATESETTING" && word != "GETSIGUPDATESETTING")
                result.push_back(word);
        requests = relay.requests();
        relay.clear();
        return result;
    }
    // The local update settings of the last "SIGUPDATESETTING" that words() saw.
    std::shared_ptr<VELTRA::ISettings> sentSettings()
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            const std::string word = "SIGUPDATESETTING\n";
            if (it->rfind(word, 0) == 0) {
                auto settings = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
                EXPECT_TRUE(settings->fromString(VELTRA::FastBase64::Decode(it->substr(word.size()))));
                return settings;
            }
        }
        ADD_FAILURE() << "no SIGUPDATESETTING";
        return VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
    }

    VeltraTesting::TempRoot root;
    // Behind the relay no daemon answers: a question gets an empty answer at once.
    VeltraTesting::CommandRelay relay{root("/relay.sock"), root("/no-daemon.sock")};
    std::vector<std::string> requests; // of the last words()
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<VELTRA::UpdateSetting> setting = std::make_shared<VELTRA::UpdateSetting>();
    std::shared_ptr<VELTRA::UpdateStatusSetting> status = std::make_shared<VELTRA::UpdateStatusSetting>();
    std::unique_ptr<UpdatePage> page;
};

// (On the macOS layout, where the daemon also updates the program.)
TEST_F(UpdatePageTest, TheUpdateButtonAsksTheDaemonOnEveryMachineWithAccessData)
{
    make(false, Veltra::ProgramInfo::Layout::MacOS);
    // No access data on an unmanaged machine: nothing happens.
    page->slot_SignatureUpdatePushButton_clicked();
    EXPECT_TRUE(words().empty());
    setting->Username(VELTRA::UglyCryptor::Encrypt("user"));
    setting->Password(VELTRA::UglyCryptor::Encrypt("secret"));
    page->slot_SignatureUpdatePushButton_clicked();
    EXPECT_FALSE(child<QPushButton>("SignatureUpdatePushButton")->isEnabled());
    EXPECT_EQ(statusText(), "Updating ...");
    EXPECT_FALSE(page->sigUpdateInProgress);
    page->slot_ProgramUpdatePushButton_clicked();
    EXPECT_EQ(child<QLabel>("PgmStatusLabel")->text(), "Updating ...");
    EXPECT_EQ(words(), (std::vector<std::string>{"SIGUPDATE", "PGMUPDATE"}));

    // The next status answer ends the busy state.
    status->StatusUpdateDB(2);
    page->slot_config_received(MessageWorker::SettingChangedSigUpdateStatus);
    EXPECT_EQ(statusText(), "Finished successfully");
    EXPECT_TRUE(child<QPushButton>("SignatureUpdatePushButton")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("PgmUpdateGroupBox")->isHidden());
}

// Where the daemon does not update the program, the block says so in every language and
// its button asks nothing; the rest of the page goes on working.
TEST_F(UpdatePageTest, TheProgramUpdateBlockSaysProgramUpdatesAreNotDoneHere)
{
    setting->Username(VELTRA::UglyCryptor::Encrypt("user"));
    setting->Password(VELTRA::UglyCryptor::Encrypt("secret"));
    make(false);
    const QString note = "Program updates are not installed from this page on this system.";
    EXPECT_FALSE(child<QPushButton>("ProgramUpdatePushButton")->isEnabled());
    EXPECT_EQ(child<QLabel>("PgmStatusLabel")->text(), note);
    page->slot_ProgramUpdatePushButton_clicked();
    EXPECT_EQ(child<QLabel>("PgmStatusLabel")->text(), note);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_EQ(child<QLabel>("PgmStatusLabel")->text(), note);
    page->slot_SignatureUpdatePushButton_clicked();
    EXPECT_EQ(words(), std::vector<std::string>{"SIGUPDATE"});
    status->StatusUpdateDB(2);
    page->slot_config_received(MessageWorker::SettingChangedSigUpdateStatus);
    EXPECT_TRUE(child<QPushButton>("SignatureUpdatePushButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("ProgramUpdatePushButton")->isEnabled());
}

TEST_F(UpdatePageTest, StatusCodesVersionsAndLastUpdateAreShown)
{
    make(true);
    status->StatusUpdateDB(5722);
    status->VersionEngineA("7.1 (2026-01-02 03:04)");
    page->slot_config_received(MessageWorker::SettingChangedSigUpdateStatus);
    EXPECT_EQ(statusText(), "Error - authentication failed");
    EXPECT_EQ(child<QLabel>("EngineAlabel")->text(), "7.1 ");
    EXPECT_TRUE(child<QGroupBox>("PgmUpdateGroupBox")->isHidden());
    EXPECT_TRUE(child<QLabel>("EngineBlabel")->isHidden());
    // A code without a text leaves the last one; an empty version hides the engine.
    status->StatusUpdateDB(4242);
    status->VersionEngineA("");
    page->slot_config_received(MessageWorker::SettingChangedSigUpdateStatus);
    EXPECT_EQ(statusText(), "Error - authentication failed");
    EXPECT_TRUE(child<QLabel>("EngineAlabel")->isHidden());
    EXPECT_TRUE(child<QLabel>("EngineAStaticLabel")->isHidden());
}

TEST_F(UpdatePageTest, TheLastUpdateIsTodayYesterdayOrADate)
{
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    const QString newYearsEve = QDateTime(QDate(2025, 12, 31), QTime(9, 15)).toUTC().toString(Qt::ISODate);
    const QString thisMorning = QDateTime(QDate(2026, 1, 1), QTime(9, 15)).toUTC().toString(Qt::ISODate);
    const QString yearAgo = QDateTime(QDate(2025, 1, 1), QTime(9, 15)).toUTC().toString(Qt::ISODate);
    EXPECT_TRUE(UpdatePage::LastUpdateText(thisMorning, now).startsWith("Today "));
    EXPECT_TRUE(UpdatePage::LastUpdateText(newYearsEve, now).startsWith("Yesterday "));
    const QString older = UpdatePage::LastUpdateText(yearAgo, now);
    EXPECT_FALSE(older.startsWith("Today") || older.startsWith("Yesterday")) << older.toStdString();
    EXPECT_EQ(UpdatePage::LastUpdateText("not a time", now), "");
}

TEST_F(UpdatePageTest, ThePortFieldIsReadLikeANumberAndOutOfRangeRefused)
{
    struct Case {
        const char* text;
        std::optional<long long> port;
    };
    for (const Case& c : {Case{" 8080 ", 8080}, Case{"port 3128x", 3128}, Case{"none", std::nullopt},
                          Case{"99999999999", 0}})
        EXPECT_EQ(UpdatePage::PortOfText(c.text), c.port) << c.text;

    make(false);
    setting->ProxyPort(3128);
    child<QCheckBox>("proxycheckBox")->setChecked(true); // sends at once
    child<QLineEdit>("hostlineEdit")->setText("proxy.example");
    for (const char* refused : {"70000", "0", "99999999999"}) {
        child<QLineEdit>("portlineEdit")->setText(refused);
        EXPECT_FALSE(page->send_config()) << refused;
        EXPECT_FALSE(child<QLabel>("proxyerrorlabel")->isHidden());
        EXPECT_EQ(setting->ProxyPort(), 3128u);
    }
    child<QLineEdit>("portlineEdit")->setText(" 8080 ");
    EXPECT_TRUE(page->send_config());
    EXPECT_TRUE(child<QLabel>("proxyerrorlabel")->isHidden());
    EXPECT_EQ(words(), (std::vector<std::string>{"SIGUPDATESETTING", "SIGUPDATESETTING"}));
    auto sent = sentSettings();
    EXPECT_EQ(sent->getString("ProxyAddress", ""), "proxy.example");
    EXPECT_EQ(sent->getString("ProxyPort", ""), "8080");

    // Unchecking clears the fields and sends an empty proxy at once.
    child<QCheckBox>("proxycheckBox")->setChecked(false);
    EXPECT_EQ(words(), std::vector<std::string>{"SIGUPDATESETTING"});
    EXPECT_EQ(child<QLineEdit>("hostlineEdit")->text(), "");
    EXPECT_EQ(setting->ProxyPort(), 0u);
}

// A user who ticks "Use proxy server" on a page that never had a proxy finds an empty port
// field and no error; a port out of range is named, and the error goes once a port is
// typed, before anything is sent again.
TEST_F(UpdatePageTest, TickingTheProxyShowsNoPortErrorAndATypedPortClearsOne)
{
    make(false);
    page->show();
    page->read_config();
    auto* port = child<QLineEdit>("portlineEdit");
    auto* error = child<QLabel>("proxyerrorlabel");
    EXPECT_EQ(port->text(), "");
    child<QCheckBox>("proxycheckBox")->setChecked(true);
    EXPECT_TRUE(error->isHidden()) << error->text().toStdString();
    EXPECT_EQ(port->text(), "");
    EXPECT_EQ(words(), std::vector<std::string>{"SIGUPDATESETTING"});

    port->setFocus();
    QTest::keyClicks(port, "0");
    EXPECT_FALSE(page->send_config());
    EXPECT_FALSE(error->isHidden());
    QTest::keyClick(port, Qt::Key_Backspace);
    QTest::keyClicks(port, "3128");
    EXPECT_TRUE(error->isHidden()) << "the error stays after a valid port";
    QTest::keyClicks(port, "0000");
    EXPECT_FALSE(page->send_config());
    EXPECT_FALSE(error->isHidden());
    port->clear();
    QTest::keyClicks(port, "8080");
    EXPECT_TRUE(error->isHidden());
}

TEST_F(UpdatePageTest, DailyIsSentWithItsTimeAndAMaskedPasswordGoesBackUnchanged)
{
    make(false);
    // What a user who is not root receives: the password masked.
    setting->Username(VELTRA::UglyCryptor::Encrypt("user"));
    setting->Password(VELTRA::PasswordForms::MaskedPassword());
    page->read_config();
    EXPECT_EQ(child<QLineEdit>("passwordlineEdit")->text(), "********");
    child<QTimeEdit>("timeEdit")->setTime(QTime(3, 30));
    child<QRadioButton>("dailyradioButton")->click();
    EXPECT_TRUE(child<QTimeEdit>("timeEdit")->isEnabled());
    EXPECT_EQ(words(), std::vector<std::string>{"SIGUPDATESETTING"});
    auto sent = sentSettings();
    EXPECT_EQ(sent->getString("UpdateMode", ""), "3");
    EXPECT_EQ(sent->getString("UpdateTimeStamp", ""), "0330");
    EXPECT_TRUE(VELTRA::PasswordForms::MeansUnchanged(sent->getString("Password", "")));
    EXPECT_EQ(VELTRA::UglyCryptor::Decrypt(sent->getString("UserName", "")), "user");
}

TEST_F(UpdatePageTest, OpeningTheSettingsShowsEverySectionFolded)
{
    make(false);
    child<QPushButton>("optionspushButton")->setChecked(true);
    EXPECT_FALSE(child<QGroupBox>("optionsgroupBox")->isHidden());
    EXPECT_TRUE(child<QPushButton>("sourcepushButton")->isHidden());
    EXPECT_TRUE(child<QCheckBox>("uselogincheckBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("uselogincheckBox")->isHidden());
    for (const char* box : {"updatescheduleGroupBox", "proxyGroupBox", "loginGroupBox"})
        EXPECT_TRUE(child<QGroupBox>(box)->isHidden()) << box;
    EXPECT_EQ(child<QPushButton>("proxypushButton")->property("arrow").toString(), "right");

    // With automatic folding one open section folds the others; without, they stay.
    config->TabCloseAuto(true);
    child<QPushButton>("proxypushButton")->setChecked(true);
    child<QPushButton>("loginpushButton")->setChecked(true);
    EXPECT_TRUE(child<QGroupBox>("proxyGroupBox")->isHidden());
    EXPECT_FALSE(child<QGroupBox>("loginGroupBox")->isHidden());
    EXPECT_EQ(child<QPushButton>("loginpushButton")->property("arrow").toString(), "down");
    config->TabCloseAuto(false);
    child<QPushButton>("proxypushButton")->setChecked(true);
    EXPECT_FALSE(child<QGroupBox>("proxyGroupBox")->isHidden());
    EXPECT_FALSE(child<QGroupBox>("loginGroupBox")->isHidden());
}

TEST_F(UpdatePageTest, TheManagementServerSourceFoldsAndLocksTheOtherSections)
{
    make(true);
    child<QPushButton>("optionspushButton")->setChecked(true);
    child<QRadioButton>("selfupdateRadioButton")->click();
    EXPECT_TRUE(child<QPushButton>("proxypushButton")->isEnabled());
    child<QPushButton>("proxypushButton")->setChecked(true);
    child<QRadioButton>("hqsupdateRadioButton")->click();
    EXPECT_FALSE(child<QPushButton>("proxypushButton")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("proxyGroupBox")->isHidden());
    EXPECT_EQ(words(), (std::vector<std::string>{"SIGUPDATESETTING", "SIGUPDATESETTING"}));
    EXPECT_EQ(sentSettings()->getString("UpdateSource", ""), "1");
}

} // namespace
