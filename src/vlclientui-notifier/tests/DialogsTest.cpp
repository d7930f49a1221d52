// The tray's dialogs: the disable choices, the management-server address (checked,
// refused to ordinary users, sent to the daemon) and the About window's status texts
// and system-information request.
#include "TrayTestSupport.h"

#include "vlclientui-notifier/AboutDialog.h"
#include "vlclientui-notifier/ChangeHQSDialog.h"
#include "vlclientui-notifier/DisableMonitorDialog.h"
#include "vlclientui-notifier/NotifierResources.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Finds a widget at any depth by its object name. As the function returns a value it can record a
// failure but not end the test, so a wrong name is reported here and the caller gets null.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* widget = parent.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// One radio button and the pair it must yield. The minutes carry a meaning for
// DISABLE_FOR_MINUTES; the other two types expect 0.
struct Choice {
    const char* button;
    VELTRA::DisableTypeEnum type;
    std::uint32_t minutes;
};

class DisableChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(DisableChoice, NamesItsTypeAndMinutes)
{
    DisableMonitorDialog dialog;
    child<QRadioButton>(dialog, GetParam().button)->setChecked(true);
    EXPECT_EQ(dialog.SelectedDisabling(), std::make_pair(GetParam().type, GetParam().minutes));
}

// The button's object name doubles as the test's name, so it may hold just letters, digits and
// underscores and must differ in each row.
INSTANTIATE_TEST_SUITE_P(Choices, DisableChoice,
                         ::testing::Values(Choice{"disable5minradioButton", VELTRA::DISABLE_FOR_MINUTES, 5},
                                           Choice{"disable60minradioButton", VELTRA::DISABLE_FOR_MINUTES, 60},
                                           Choice{"disable240minradioButton", VELTRA::DISABLE_FOR_MINUTES, 240},
                                           Choice{"disablerebootradioButton", VELTRA::DISABLE_UNTIL_RESTART, 0},
                                           Choice{"disableradioButton", VELTRA::DISABLE_UNTIL_ENABLED, 0}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST(DisableMonitorDialogTest, OpensOnFiveMinutesAndReturnKeepsTheMonitorOn)
{
    InitNotifierResources();
    DisableMonitorDialog dialog;
    EXPECT_EQ(dialog.SelectedDisabling(), std::make_pair(VELTRA::DISABLE_FOR_MINUTES, 5u));
    // exec blocks until the dialog closes, so the key press is queued beforehand and arrives once
    // the dialog's own event loop runs. Return must end in Rejected: pressing it by habit does not
    // switch the monitor off.
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Return); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

// Gives each test a stored server, hqs.example.com:8443, and a fake daemon that records requests.
// The order of the members matters: the daemon's path comes from home, which must therefore be
// built first and destroyed last.
class ChangeHQS : public ::testing::Test {
protected:
    void SetUp() override
    {
        config->HQSAddress("hqs.example.com");
        config->HQSPort(8443);
    }
    // The administrator flag is passed in, so both kinds of user can be tested whatever account
    // runs the tests.
    std::unique_ptr<ChangeHQSDialog> Dialog(bool administrator)
    {
        return std::make_unique<ChangeHQSDialog>(config, nullptr,
                                                 ChangeHQSDialog::Options{daemon.Path(), administrator});
    }
    TrayTest::HomeRoot home;
    TrayTest::FakeDaemon daemon{home.root("/var/run/veltra/avclient")};
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
};

TEST_F(ChangeHQS, ShowsTheStoredServerAndSendsTheNewOne)
{
    auto dialog = Dialog(true);
    EXPECT_EQ(child<QLineEdit>(*dialog, "HQSAddresslineEdit")->text(), "hqs.example.com");
    EXPECT_EQ(child<QLineEdit>(*dialog, "HQSPortlineEdit")->text(), "8443");
    // The dialog is not shown in these tests, so isVisible would be false for every widget.
    // isVisibleTo asks whether the widget would appear if the dialog did.
    EXPECT_FALSE(child<QPushButton>(*dialog, "TestConnpushButton")->isVisibleTo(dialog.get()));
    // The blanks around the address must be gone both from the configuration and from the request,
    // as the expected values below show.
    child<QLineEdit>(*dialog, "HQSAddresslineEdit")->setText(" 10.0.0.7 ");
    child<QLineEdit>(*dialog, "HQSPortlineEdit")->setText("443");
    emit child<QDialogButtonBox>(*dialog, "buttonBox")->accepted();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(config->HQSAddress(), "10.0.0.7");
    EXPECT_EQ(config->HQSPort(), 443);
    // The request reaches the fake daemon asynchronously, so the test waits up to five seconds for
    // it. The comparison below then demands exactly one request, with host and port joined by a
    // colon after the command's line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !daemon.Requests().empty(); }, 5000));
    EXPECT_EQ(daemon.Requests(), std::vector<std::string>{"CHANGEHQS\n10.0.0.7:443"});
}

struct Entry {
    const char* host;
    const char* port;
    bool valid;
};

class HQSEntry : public ::testing::TestWithParam<Entry> {};

TEST_P(HQSEntry, IsCheckedBeforeItIsSent)
{
    // Check returns the message to show, so an empty text means that the entry is accepted.
    EXPECT_EQ(ChangeHQSDialog::Check(GetParam().host, GetParam().port).isEmpty(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Entries, HQSEntry,
                         ::testing::Values(Entry{"hqs.example.com", "443", true}, Entry{"10.1.2.3", "65535", true},
                                           Entry{"server-1", "1", true}, Entry{"10.1.2.256", "443", false}, Entry{"10.1.2", "443", false}, Entry{"", "443", false},
                                           Entry{"", "", false}, Entry{"hqs.example.com", "abc", false},
                                           Entry{"hqs.example.com", "0", false},
                                           Entry{"hqs.example.com", "65536", false},
                                           Entry{"hqs.example.com", "-443", false},
                                           Entry{"hqs example", "443", false}, Entry{"evil:1\nx", "443", false},
                                           Entry{"-bad.example", "443", false}, Entry{"host", "44 3", false}));

TEST_F(ChangeHQS, AWrongEntryIsNamedAndNothingIsSent)
{
    auto dialog = Dialog(true);
    child<QLineEdit>(*dialog, "HQSPortlineEdit")->setText("letters");
    emit child<QDialogButtonBox>(*dialog, "buttonBox")->accepted();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(child<QLabel>(*dialog, "noticelabel")->isVisibleTo(dialog.get()));
    EXPECT_EQ(child<QLabel>(*dialog, "noticelabel")->text(), "The port must be a number from 1 to 65535.");
    // Still the port from SetUp: a refused entry must not reach the shared configuration either.
    EXPECT_EQ(config->HQSPort(), 8443);
    // The absence of a request cannot be waited for, so a short pause gives one sent by mistake
    // time to arrive.
    QTest::qWait(100);
    EXPECT_TRUE(daemon.Requests().empty());
}

TEST_F(ChangeHQS, AUserOtherThanRootIsToldThatOnlyRootCanChangeIt)
{
    auto dialog = Dialog(false);
    EXPECT_TRUE(child<QLabel>(*dialog, "noticelabel")->isVisibleTo(dialog.get()));
    EXPECT_EQ(child<QLabel>(*dialog, "noticelabel")->text(),
              "Only root can change the management server address.");
    // The address stays readable for such a user; the read-only field and the disabled OK button
    // keep it from being edited and sent.
    EXPECT_TRUE(child<QLineEdit>(*dialog, "HQSAddresslineEdit")->isReadOnly());
    EXPECT_FALSE(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
}

// In the rows below 1 goes with running and -1 with stopped, while an agent value of 0 goes with a
// state not known yet.
struct Running {
    int daemon, agent, scanServer;
    const char* text;
};

class ApplicationStatus : public ::testing::TestWithParam<Running> {};

TEST_P(ApplicationStatus, FollowsTheThreeRunningValues)
{
    EXPECT_EQ(AboutDialog::ApplicationStatus(GetParam().daemon, GetParam().agent, GetParam().scanServer),
              GetParam().text);
}

// The rows also fix which text wins. An agent value of 0 gives "Checking status" even when the
// other two are -1, and a stopped scan server is named even when the daemon is -1 as well.
INSTANTIATE_TEST_SUITE_P(Values, ApplicationStatus,
                         ::testing::Values(Running{1, 1, 1, "Running"},
                                           Running{1, -1, 1, "Background service stopped"},
                                           Running{1, 1, -1, "Scan server stopped"},
                                           Running{-1, 1, -1, "Scan server stopped"},
                                           Running{1, 0, 1, "Checking status"},
                                           Running{-1, 0, -1, "Checking status"}));

class About : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNotifierResources();
        // The probe reads the member at each call, so a test can turn the machine from managed to
        // unmanaged by setting managed to false while the dialog exists.
        config->BusinessClientProbe([this] { return managed; });
        config->VersionAVC("15.5.1553");
    }
    TrayTest::HomeRoot home;
    TrayTest::FakeDaemon daemon{home.root("/var/run/veltra/avclient")};
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    bool managed = true;
};

TEST_F(About, ShowsTheManagementServerOnlyOnManagedMachines)
{
    config->HQSConnectStatus(VELTRA::ConfigSetting::STATUS_UNKNOWN);
    AboutDialog dialog(config, nullptr, daemon.Path());
    EXPECT_EQ(child<QPushButton>(dialog, "versionlabel")->text(), "15.5.1553");
    EXPECT_EQ(child<QLabel>(dialog, "hqsStatusIndicator")->text(), "Checking status");
    EXPECT_EQ(child<QPushButton>(dialog, "HQSOrContactpushButton")->text(), "HQS Address");
    config->HQSConnectStatus(VELTRA::ConfigSetting::STATUS_YES);
    // Called directly so that the new status is read at once. The first texts, checked above, were
    // already set by the constructor.
    dialog.OnUpdateStatus();
    EXPECT_EQ(child<QLabel>(dialog, "hqsStatusIndicator")->text(), "Connected");
    managed = false;
    dialog.OnUpdateStatus();
    EXPECT_FALSE(child<QLabel>(dialog, "hqsStatusIndicator")->isVisibleTo(&dialog));
    EXPECT_FALSE(child<QLabel>(dialog, "managementServerLabel")->isVisibleTo(&dialog));
    EXPECT_EQ(child<QPushButton>(dialog, "HQSOrContactpushButton")->text(), "Contact Support");
}

TEST_F(About, TheFifthVersionClickAndEveryLaterOneActivates)
{
    AboutDialog dialog(config, nullptr, daemon.Path());
    QSignalSpy spy(&dialog, &AboutDialog::signal_activate_show_tab);
    // Four clicks give no signal, the fifth gives the first and the sixth the second, hence the
    // final count of two: the counter does not start again after the fifth.
    for (int i = 0; i < 4; ++i)
        child<QPushButton>(dialog, "versionlabel")->click();
    EXPECT_EQ(spy.count(), 0);
    child<QPushButton>(dialog, "versionlabel")->click();
    child<QPushButton>(dialog, "versionlabel")->click();
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(About, SystemInformationIsAskedOffTheGuiThreadAndShown)
{
    daemon.Script({"/home/user/veltrahwinfo-20261216113000.tar.bz2"});
    AboutDialog dialog(config, nullptr, daemon.Path());
    QSignalSpy shown(&dialog, &AboutDialog::signal_systeminfo_shown);
    QPushButton* button = child<QPushButton>(dialog, "systeminfoButton");
    button->click();
    // No event loop has run since the click, so this text was set by the click itself and not by
    // the answer. For the same reason the second click below surely falls into the time of the
    // first request.
    EXPECT_EQ(button->text(), "Generate System Info...");
    button->click(); // a second click while the first is answered asks nothing more
    // ASSERT ends the test here on a time-out, as reading the first entry of an empty spy below
    // would be out of range.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));
    EXPECT_EQ(shown.at(0).at(0).toString(),
              "System Information saved as \n/home/user/veltrahwinfo-20261216113000.tar.bz2");
    EXPECT_EQ(button->text(), "Generate System Info");
    // One entry for two clicks shows that the second was ignored. The command's line is followed
    // by no argument.
    EXPECT_EQ(daemon.Requests(), std::vector<std::string>{"SYSTEMINFO\n"});
}

// A daemon that sends nothing failed: the message says so, not "saved as" nothing.
TEST_F(About, ADaemonThatSendsNothingGetsTheFailureMessage)
{
    AboutDialog dialog(config, nullptr, daemon.Path());
    QSignalSpy shown(&dialog, &AboutDialog::signal_systeminfo_shown);
    child<QPushButton>(dialog, "systeminfoButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));
    EXPECT_EQ(shown.at(0).at(0).toString(), "The system information could not be saved.");
}

} // namespace
