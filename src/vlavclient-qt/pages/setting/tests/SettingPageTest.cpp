// The settings page on the offscreen platform with the program's real catalogues: the
// language list and the choice of a language, and the options password: what is stored
// and sent, in which order with the lock, and that a stored password is never shown.
#include "vlavclientqt/SettingPage.h"

#include "vlavclientqt/QtResources.h"

#include "testing/gui/QtTesting.h"
#include "vlavclientintf/PasswordForms.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Runs each test on a fresh page and a fresh configuration. The events list records both signals
// in the order they arrive, so that a test can compare the whole sequence with one list.
class SettingPageTest : public ::testing::Test {
protected:
    // Done once, before any page is built, because the constructor lists the catalogues from the
    // resources.
    static void SetUpTestSuite() { InitVlavclientQtResources(); }
    void SetUp() override
    {
        // Set before the page is built: the constructor picks the selected language from the
        // default locale.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // With this answer the machine counts as not managed, so the password section stays
        // visible.
        config->BusinessClientProbe([] { return false; });
        page = std::make_unique<SettingPage>(config, nullptr);
        page->show();
        // Every signal is recorded with the password stored at that moment.
        QObject::connect(page.get(), &SettingPage::signal_password_set, [this](bool unlocked) {
            // The flag appears as 1 or 0, and the quotes make an empty password visible as ''.
            events << QString("password_set %1 stored '%2'")
                          .arg(unlocked)
                          .arg(QString::fromStdString(config->OptionsPassword()));
            config->UserChangeAllowed(unlocked); // as the window's lock does
        });
        QObject::connect(page.get(), &SettingPage::signal_setting_changed, [this](MessageWorker::SettingActionType a) {
            // The lock state is recorded as well: "allowed 1" on a new password shows that the
            // configuration was sent before the window locked.
            events << QString("setting_changed %1 stored '%2' allowed %3")
                          .arg(int(a))
                          .arg(QString::fromStdString(config->OptionsPassword()))
                          .arg(config->UserChangeAllowed());
        });
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process, so it is put back for the tests that
        // follow a change of language.
        page.reset();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    // Finds a control by its object name, so the names given in setupUi() must stay as they are.
    // EXPECT is used because ASSERT needs a function that returns nothing.
    template <typename T>
    T* child(const char* name)
    {
        T* object = page->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    // Sends real key presses, because they raise textEdited, which updates the buttons; setText()
    // would not.
    void type(const char* field, const QString& text)
    {
        auto* edit = child<QLineEdit>(field);
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // The tests compare this with the stored text, so Encrypt has to give the same result for the
    // same input.
    QString scrambled(const std::string& clear) { return QString::fromStdString(VELTRA::UglyCryptor::Encrypt(clear)); }

    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::unique_ptr<SettingPage> page;
    QStringList events;
};

TEST_F(SettingPageTest, TheLanguagesAreTheProgramsCataloguesEachNamedInItsOwnLanguage)
{
    // In the order of the file names, which fixes the indexes used below: de is 0, en is 1 and
    // zh_TW is 7. The shared library's catalogues must not appear.
    const QStringList expected{":/translations/de.qm", ":/translations/en.qm",    ":/translations/es.qm",
                               ":/translations/fr.qm", ":/translations/it.qm",    ":/translations/pt.qm",
                               ":/translations/zh_CN.qm", ":/translations/zh_TW.qm"};
    EXPECT_EQ(SettingPage::findQmFiles(), expected);
    auto* combo = child<QComboBox>("languageCombo");
    ASSERT_EQ(combo->count(), 8);
    EXPECT_EQ(combo->itemText(0), "Deutsch");
    EXPECT_EQ(combo->itemText(1), "English");
    EXPECT_EQ(combo->itemText(4), "Italiano");
    // en_US has no catalogue of its own, so the language part "en" selects index 1.
    EXPECT_EQ(combo->currentText(), "English");
    struct Case {
        const char* locale;
        int index;
    };
    // Covers each way to a match: de_AT through its language part, pl_PL and nl_NL through the
    // fallback to English, and the two Chinese locales by their full names.
    for (const Case& c : {Case{"de_AT", 0}, Case{"pl_PL", 1}, Case{"nl_NL", 1}, Case{"zh_CN", 6}, Case{"zh_TW", 7}})
        EXPECT_EQ(SettingPage::localeMatch(c.locale), c.index) << c.locale;
    EXPECT_EQ(SettingPage::getLangName(":/translations/zh_CN.qm"), "zh_CN");
    EXPECT_EQ(SettingPage::getLangName(""), "");
    EXPECT_EQ(SettingPage::languageMatch("Klingon"), "");

    // The wheel over the list changes nothing.
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() passes through the page's event filter. The angle of -120 is one wheel step
    // down, which would otherwise move the selection from 1 to 2.
    QApplication::sendEvent(combo, &wheel);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(SettingPageTest, ChoosingGermanRetranslatesThePage)
{
    QSignalSpy changed(page.get(), &SettingPage::signal_language_changed);
    auto* combo = child<QComboBox>("languageCombo");
    combo->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated, so the signal is emitted by hand to stand for a
    // user's choice.
    emit combo->activated(0);
    EXPECT_EQ(changed.count(), 1);
    // The catalogue gives only "de"; QLocale completes it to de_DE.
    EXPECT_EQ(QLocale().name(), "de_DE");
    EXPECT_EQ(child<QPushButton>("deletepasswordpushButton")->text(), "Kennwort löschen");
    EXPECT_EQ(child<QLabel>("label_2")->text(), "Sprache");
    VeltraQtTesting::SaveScreenshot(page.get(), "german");
    // Back to English: the same entry again reloads it too.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    emit combo->activated(1);
    // One change to German and two to English: choosing the entry that is already selected counts
    // as well.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(child<QPushButton>("deletepasswordpushButton")->text(), "Delete password");
}

TEST_F(SettingPageTest, ANewPasswordIsStoredScrambledAndSentBeforeTheWindowLocks)
{
    // Starts unlocked, so that the recorded lock state can tell sending before the lock from
    // sending after it.
    config->UserChangeAllowed(true);
    EXPECT_TRUE(child<QPushButton>("setpasswordpushButton")->isHidden());
    EXPECT_FALSE(child<QPushButton>("deletepasswordpushButton")->isEnabled());
    type("passwordlineEdit", "Geheim1");
    // Text in the first field alone is enough to show one button and enable the other.
    EXPECT_FALSE(child<QPushButton>("setpasswordpushButton")->isHidden());
    EXPECT_TRUE(child<QPushButton>("deletepasswordpushButton")->isEnabled());
    type("password2lineEdit", "Geheim1");
    QTest::mouseClick(child<QPushButton>("setpasswordpushButton"), Qt::LeftButton);
    const QString stored = scrambled("Geheim1");
    // Both events already see the new password, so it was stored before either signal. The sending
    // comes first, while changes are still allowed.
    EXPECT_EQ(events, (QStringList{"setting_changed 1 stored '" + stored + "' allowed 1",
                                   "password_set 0 stored '" + stored + "'"}));
    EXPECT_EQ(config->OptionsPassword(), stored.toStdString());
    EXPECT_TRUE(child<QPushButton>("setpasswordpushButton")->isHidden());
    // The fields do not keep it, and the lock closed them.
    EXPECT_EQ(child<QLineEdit>("passwordlineEdit")->text(), "");
    // The recorder locked the configuration on signal_password_set, and send_config() then brought
    // the fields in line with it.
    EXPECT_FALSE(child<QLineEdit>("passwordlineEdit")->isEnabled());
}

TEST_F(SettingPageTest, DifferentTextsAreRefusedAndNothingIsSent)
{
    type("passwordlineEdit", "one");
    type("password2lineEdit", "two");
    QString message;
    // The click below does not return while the message box is open, so the timer is set
    // beforehand and fires inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        message = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(child<QPushButton>("setpasswordpushButton"), Qt::LeftButton);
    EXPECT_EQ(message, "Both passwords must be the same!.");
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(child<QLineEdit>("passwordlineEdit")->text(), "");
    EXPECT_EQ(child<QLineEdit>("password2lineEdit")->text(), "");
    EXPECT_TRUE(child<QPushButton>("setpasswordpushButton")->isHidden());
    // The mismatch is found before send_config() is called, so the configuration is untouched.
    EXPECT_EQ(config->OptionsPassword(), "");
}

TEST_F(SettingPageTest, DeletingSendsTheEmptyPasswordOnlyWhenOneIsStored)
{
    int asked = 0;
    page->setPasswordCheck([&] {
        ++asked;
        return true;
    });
    // The text only serves to enable the delete button; the slot discards it.
    type("passwordlineEdit", "x");
    QTest::mouseClick(child<QPushButton>("deletepasswordpushButton"), Qt::LeftButton);
    EXPECT_TRUE(events.isEmpty());
    // With nothing stored the slot stops before send_config(), so nobody is asked for a password.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(child<QLineEdit>("passwordlineEdit")->text(), "");
    EXPECT_FALSE(child<QPushButton>("deletepasswordpushButton")->isEnabled());
}

// Deleting a stored password asks for it while it is still stored; only when it is given
// is it cleared, the window unlocked, and then the configuration taken for sending (so
// that it carries the deletion). Refused, nothing changes: password, lock, daemon.
TEST_F(SettingPageTest, DeletingAStoredPasswordAsksForItFirst)
{
    const QString old = scrambled("old");
    // The refusal runs first and the deletion second, each from the same stored password and an
    // unlocked window.
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given);
        events.clear();
        config->OptionsPassword(old.toStdString());
        config->UserChangeAllowed(true);
        QString storedWhenAsked;
        page->setPasswordCheck([&] {
            // Taken inside the check, to prove that the password is still stored while it is asked
            // for.
            storedWhenAsked = QString::fromStdString(config->OptionsPassword());
            return given;
        });
        type("passwordlineEdit", "y");
        QTest::mouseClick(child<QPushButton>("deletepasswordpushButton"), Qt::LeftButton);
        EXPECT_EQ(storedWhenAsked, old);
        if (given) {
            // The order is the reverse of setting a password: the unlocking comes first, and both
            // signals already see the empty password.
            EXPECT_EQ(events, (QStringList{"password_set 1 stored ''", "setting_changed 1 stored '' allowed 1"}));
            EXPECT_EQ(config->OptionsPassword(), "");
        } else {
            EXPECT_TRUE(events.isEmpty()) << events.join("; ").toStdString();
            EXPECT_EQ(config->OptionsPassword(), old.toStdString());
            EXPECT_TRUE(config->UserChangeAllowed());
        }
    }
}

// A locked window offers no deletion: the button follows the lock like the fields.
TEST_F(SettingPageTest, ALockedWindowOffersNoDeletion)
{
    config->OptionsPassword(scrambled("old").toStdString());
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    // The letter stays in the field through the locking and unlocking below, which is why the
    // button comes back at the end without new typing.
    type("passwordlineEdit", "z");
    EXPECT_TRUE(child<QPushButton>("deletepasswordpushButton")->isEnabled());
    config->UserChangeAllowed(false);
    page->slot_lock_changed_received();
    EXPECT_FALSE(child<QPushButton>("deletepasswordpushButton")->isEnabled());
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    EXPECT_TRUE(child<QPushButton>("deletepasswordpushButton")->isEnabled());
}

TEST_F(SettingPageTest, AStoredPasswordIsNeverShownAndAManagedMachineHidesIt)
{
    // What an ordinary user receives: the hash form.
    config->OptionsPassword(VELTRA::PasswordForms::HashStoredOptionPassword(VELTRA::UglyCryptor::Encrypt("pw")));
    // The hash form has to count as a set password too; otherwise slot_lock_changed_received()
    // would return early and leave the fields enabled.
    config->UserChangeAllowed(false);
    page->slot_config_received(MessageWorker::SettingChangedConfig);
    page->slot_lock_changed_received();
    for (const char* field : {"passwordlineEdit", "password2lineEdit"}) {
        EXPECT_EQ(child<QLineEdit>(field)->text(), "") << field;
        EXPECT_FALSE(child<QLineEdit>(field)->isEnabled()) << field;
    }
    EXPECT_TRUE(child<QPushButton>("setpasswordpushButton")->isHidden());
    EXPECT_FALSE(child<QPushButton>("deletepasswordpushButton")->isEnabled());
    // Unlocking opens the fields again, although the configuration holds only the hash.
    config->UserChangeAllowed(true);
    page->slot_lock_changed_received();
    EXPECT_TRUE(child<QLineEdit>("passwordlineEdit")->isEnabled());

    // From here on the machine counts as managed, but the page notices only at the next
    // configuration message: the status message leaves the section visible, the configuration
    // message hides the box and its heading.
    config->BusinessClientProbe([] { return true; });
    page->slot_config_received(MessageWorker::SettingChangedStatus); // ignored
    EXPECT_FALSE(child<QWidget>("gridGroupBox")->isHidden());
    page->slot_config_received(MessageWorker::SettingChangedConfig);
    EXPECT_TRUE(child<QWidget>("gridGroupBox")->isHidden());
    EXPECT_TRUE(child<QLabel>("label_12")->isHidden());
}

} // namespace
