// The options password as users meet it, in the real main window against the real client
// daemon: set on the settings page, it reaches the daemon, locks the window and is asked
// for once, not again with every configuration update; after a restart of the window it
// is still there, locks and asks again; a configuration the window sends for another
// reason (the monitor switched off) leaves it stored. A user other than root is given
// the password as a salted hash: the window's worker then talks to the daemon through a
// relay that runs as that user, and a typed password is checked against the hash.
#include "PagesFixture.h"

#include "testing/CommandRelay.h"
#include "testing/UserCommandRelay.h"
#include "vlavclientintf/PasswordForms.h"

#include <QLabel>

#include <sys/stat.h>

namespace {

using namespace PagesTest;

const std::string Combined = "==VELTRA=COMBINATEDSETTING=VELTRA==";

// Answers the prompts for the options password, each with `answer`, and counts how many
// were opened and how many stood open at once. A prompt runs its own event loop, under
// which the test's own code waits: what a test does while one is open it does in
// `whileOpen`, which runs inside that loop for each new prompt before it is answered.
class PasswordPrompts {
public:
    PasswordPrompts()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(20);
    }
    int seen() const { return m_seen; }
    int mostOpen() const { return m_mostOpen; }
    QString answer;
    // Cancel instead of answering.
    bool cancel = false;
    std::function<void(QWidget* prompt, int number)> whileOpen;

private:
    void look()
    {
        QList<OptionPasswordDialog*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* prompt = qobject_cast<OptionPasswordDialog*>(w); prompt && prompt->isVisible())
                open << prompt;
        m_mostOpen = std::max<int>(m_mostOpen, open.size());
        // More than one at once is the fault a test looks for: the extra ones go, so
        // that the test ends.
        for (int i = 1; i < open.size(); ++i)
            open[i]->reject();
        if (open.isEmpty() || m_busy)
            return;
        OptionPasswordDialog* prompt = open.first();
        if (!prompt->property("seen").toBool()) {
            prompt->setProperty("seen", true);
            const int number = ++m_seen;
            if (whileOpen) {
                // From a timer of its own: this one goes on firing meanwhile (a timer does
                // not fire inside its own slot), and closes any prompt too many.
                m_busy = true;
                QTimer::singleShot(0, [this, prompt, number] {
                    whileOpen(prompt, number);
                    m_busy = false;
                });
            }
            return;
        }
        if (cancel) {
            prompt->findChild<QPushButton*>("CancelpushButton")->click();
            return;
        }
        prompt->findChild<QLineEdit*>("lineEdit")->setText(answer);
        prompt->findChild<QPushButton*>("OKpushButton")->click();
    }

    QTimer m_timer;
    int m_seen = 0;
    int m_mostOpen = 0;
    bool m_busy = false;
};

class OptionsPasswordEndToEnd : public PagesEndToEnd {
protected:
    // A user who may change the machine's protection is a member of an administrators'
    // group; the relay runs with the user's own group only.
    std::string extraProperties() const override { return "AdminGroups = nogroup\n"; }
    // The client configuration the daemon keeps, as root reads it.
    std::string StoredConfig()
    {
        const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETCONFIG\n");
        return reply ? VELTRA::FastBase64::Decode(*reply) : std::string();
    }
    bool StoredPasswordIs(const std::string& clear)
    {
        return StoredConfig().find("\"OptionPassword\":\"" + VELTRA::UglyCryptor::Encrypt(clear) + "\"") !=
               std::string::npos;
    }
    // Root changes the monitor's minutes, as the agent would: the window's next read
    // brings a changed configuration, which it announces.
    void ChangeConfiguration(int minutes)
    {
        const int before = configAnnouncements;
        Command("CONFIG\n" + VELTRA::FastBase64::Encode("{}" + Combined + "{}" + Combined +
                                                        R"({"DisableMinutes":")" + std::to_string(minutes) + "\"}"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return configAnnouncements > before; }, WaitMs));
    }
    bool Locked() { return !window->config()->UserChangeAllowed(); }
    static bool OpenPrompt()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<OptionPasswordDialog*>(w) && w->isVisible())
                return true;
        return false;
    }
    QPushButton* Lock() { return child<QPushButton>("lockpushButton"); }
    // Types `password` into both fields of the settings page and sets it; returns once the
    // daemon stores it.
    void SetPasswordOnTheSettingsPage(const char* password)
    {
        open("actionSetting");
        auto* settings = child<QWidget>("SettingPageClass");
        auto* field = settings->findChild<QLineEdit*>("passwordlineEdit");
        field->setFocus();
        QTest::keyClicks(field, password);
        QTest::keyClicks(settings->findChild<QLineEdit*>("password2lineEdit"), password);
        child<QPushButton>("setpasswordpushButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return StoredPasswordIs(password); }, WaitMs)) << DaemonTest::ReadLog(root);
    }
    // Switches the monitor off on the monitor page, as the user does.
    void MonitorOff()
    {
        open("actionMonitor");
        QComboBox* combo = nullptr;
        for (QComboBox* box : window->findChildren<QComboBox*>("monitorcomboBox"))
            for (QWidget* w = box; w; w = w->parentWidget())
                if (w->inherits("MonitorPage"))
                    combo = box;
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEnabled());
        combo->setCurrentIndex(1);
        emit combo->activated(1);
    }
};

TEST_F(OptionsPasswordEndToEnd, APasswordLastsAcrossRestartsAndIsAskedForOnce)
{
    make(std::string(), QSize(710, 850));
    ASSERT_TRUE(QTest::qWaitFor([&] { return configAnnouncements > 0; }, WaitMs));
    EXPECT_TRUE(Lock()->isHidden());

    // Set on the settings page. The window locks at the next configuration and asks once;
    // while the prompt is open more configuration updates arrive, and open no other.
    PasswordPrompts prompts;
    prompts.answer = "Sesam-42";
    prompts.whileOpen = [&](QWidget* prompt, int number) {
        VeltraQtTesting::SaveScreenshot(prompt, QStringLiteral("prompt-%1").arg(number));
        if (number != 1)
            return;
        EXPECT_TRUE(Locked());
        for (int minutes = 1; minutes <= 3; ++minutes)
            ChangeConfiguration(minutes);
    };
    SetPasswordOnTheSettingsPage("Sesam-42");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.seen() == 1 && !Locked(); }, WaitMs));
    EXPECT_EQ(prompts.mostOpen(), 1);
    ChangeConfiguration(4);
    EXPECT_EQ(prompts.seen(), 1);
    EXPECT_FALSE(Locked());
    Screenshot("unlocked");

    // The window starts again: the stored password locks it and is asked for once.
    window.reset();
    prompts.whileOpen = [&](QWidget* prompt, int) {
        EXPECT_FALSE(Lock()->isHidden()) << "no lock after a restart";
        EXPECT_TRUE(Locked());
        EXPECT_EQ(child<QLabel>("lockpushButtonlabel")->text(), "Click the lock to make changes");
        Screenshot("restarted-locked");
        VeltraQtTesting::SaveScreenshot(prompt, "restarted-prompt");
    };
    make(std::string(), QSize(710, 850));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.seen() == 2 && !Locked(); }, WaitMs)) << "no prompt after a restart";
    EXPECT_FALSE(Lock()->isHidden());

    // A configuration sent for the monitor keeps the password.
    MonitorOff();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredConfig().find(R"("Enable":"FALSE")") != std::string::npos; },
                                WaitMs))
        << DaemonTest::ReadLog(root);
    EXPECT_TRUE(StoredPasswordIs("Sesam-42")) << "the monitor's configuration cleared the password";
    ChangeConfiguration(5);
    EXPECT_TRUE(StoredPasswordIs("Sesam-42"));
    EXPECT_EQ(prompts.seen(), 2);
    EXPECT_EQ(prompts.mostOpen(), 1);
}

TEST_F(OptionsPasswordEndToEnd, AUserIsGivenTheHashAndTypedPasswordsAreCheckedAgainstIt)
{
    constexpr uid_t Nobody = 65534;
    // The user reaches the daemon's socket below the root.
    for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra"})
        ::chmod(root(dir).c_str(), 0755);
    Command("CONFIG\n" + VELTRA::FastBase64::Encode("{}" + Combined + R"({"OptionPassword":")" +
                                                    VELTRA::UglyCryptor::Encrypt("Sesam-42") + "\"}" + Combined +
                                                    "{}"));
    ASSERT_TRUE(StoredPasswordIs("Sesam-42"));
    VeltraTesting::UserCommandRelay relay(Nobody, root.path(), daemon.SocketPath());
    ASSERT_FALSE(relay.path().empty());

    PasswordPrompts prompts;
    prompts.answer = "sesam-42"; // wrong: the case differs
    prompts.whileOpen = [&](QWidget*, int) {
        EXPECT_TRUE(VELTRA::PasswordForms::IsHashForm(window->config()->OptionsPassword()));
    };
    make(relay.path(), QSize(710, 850));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.seen() == 1 && !Lock()->isHidden(); }, WaitMs))
        << "the user's window shows no lock";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OpenPrompt(); }, WaitMs));
    EXPECT_FALSE(Lock()->isChecked());
    EXPECT_TRUE(Locked());

    // The right password, at the lock.
    prompts.answer = "Sesam-42";
    Lock()->click();
    EXPECT_EQ(prompts.seen(), 2);
    EXPECT_FALSE(Locked());
    Screenshot("user-unlocked");

    // The user's configuration carries the hash back, which the daemon reads as "keep".
    MonitorOff();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredConfig().find(R"("Enable":"FALSE")") != std::string::npos; },
                                WaitMs))
        << DaemonTest::ReadLog(root);
    EXPECT_TRUE(StoredPasswordIs("Sesam-42")) << StoredConfig();
}

// Deleting the password needs the password: the locked window offers no deletion, and an
// unlocked one asks for it while it is still stored. Cancelled or answered wrongly, the
// password stays (in the window and the daemon) and the lock stays open as it was; given,
// the configuration sent carries the empty password and the window no longer locks.
TEST_F(OptionsPasswordEndToEnd, DeletingThePasswordAsksForIt)
{
    VeltraTesting::CommandRelay relay(root("/relay.sock"), daemon.SocketPath());
    make(relay.path(), QSize(710, 850));
    ASSERT_TRUE(QTest::qWaitFor([&] { return configAnnouncements > 0; }, WaitMs));
    PasswordPrompts prompts;
    prompts.cancel = true;
    SetPasswordOnTheSettingsPage("Sesam-42");
    auto* field = child<QWidget>("SettingPageClass")->findChild<QLineEdit*>("passwordlineEdit");
    auto* remove = child<QPushButton>("deletepasswordpushButton");
    // The window locked on it and asked at once; cancelled, it stays locked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.seen() == 1 && !OpenPrompt(); }, WaitMs));
    ASSERT_TRUE(Locked());
    EXPECT_FALSE(remove->isEnabled()) << "the locked window offers to delete the password";
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(prompts.seen(), 1);
    EXPECT_TRUE(Locked());
    EXPECT_FALSE(window->config()->OptionsPassword().empty());
    Screenshot("locked");

    // Unlocked at the lock with the password.
    prompts.cancel = false;
    prompts.answer = "Sesam-42";
    Lock()->click();
    ASSERT_EQ(prompts.seen(), 2);
    ASSERT_FALSE(Locked());

    struct Attempt {
        const char* what;
        bool cancel;
        const char* answer;
    };
    for (const Attempt& attempt : {Attempt{"cancelled", true, ""}, Attempt{"wrong", false, "sesam-42"}}) {
        SCOPED_TRACE(attempt.what);
        const int before = prompts.seen();
        prompts.cancel = attempt.cancel;
        prompts.answer = attempt.answer;
        relay.clear();
        field->setFocus();
        QTest::keyClicks(field, "x");
        ASSERT_TRUE(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        EXPECT_EQ(prompts.seen(), before + 1) << "no password asked for";
        EXPECT_FALSE(window->config()->OptionsPassword().empty());
        EXPECT_FALSE(Locked()) << "the lock did not stay as it was";
        EXPECT_FALSE(Lock()->isHidden());
        const auto words = relay.words();
        EXPECT_EQ(std::count(words.begin(), words.end(), "CONFIG"), 0);
        EXPECT_TRUE(StoredPasswordIs("Sesam-42"));
    }

    // Given: the empty password goes to the daemon.
    prompts.cancel = false;
    prompts.answer = "Sesam-42";
    relay.clear();
    field->setFocus();
    QTest::keyClicks(field, "x");
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(prompts.seen(), 5);
    EXPECT_TRUE(window->config()->OptionsPassword().empty());
    EXPECT_FALSE(Locked());
    const auto sentConfig = [&] {
        for (const auto& request : relay.requests())
            if (request.rfind("CONFIG\n", 0) == 0)
                return VELTRA::FastBase64::Decode(request.substr(7));
        return std::string();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sentConfig().empty(); }, WaitMs));
    // The permissions part names the password as removed.
    const std::string sent = sentConfig();
    const std::string removed = "\"MAPSETTINGSREMOVEVALUEKEY\":\"";
    const auto at = sent.find(removed);
    ASSERT_NE(at, std::string::npos) << sent;
    const std::string keys = sent.substr(at + removed.size(), sent.find('"', at + removed.size()) - at - removed.size());
    EXPECT_NE(keys.find("OptionPassword"), std::string::npos) << sent;
    Screenshot("deleted");
}

} // namespace
