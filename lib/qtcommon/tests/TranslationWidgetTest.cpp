/*
 * Checks how pages find their translation catalogue and how they react when the language changes.
 * Building a page picks a locale, loads the matching catalogue into the page's own translator and
 * falls back to English, then to the built-in strings. The texts shown come from the application's
 * translators instead, so a page changes only once one is installed and the change is announced.
 * The default locale, the Qt message handler and the registered resources are shared by the whole
 * process, and the fixture and tests put them back.
 */
#include "qtcommon/QtCommonResources.h"
#include "qtcommon/QtLogHandler.h"
#include "qtcommon/TranslationLoader.h"
#include "qtcommon/TranslationWidget.h"

#include "testing/LogCapture.h"
#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTranslator>

// Resource registration must happen outside any namespace. The test catalogues register
// themselves when the program loads; a registration counts, so removal repeats.
static void RegisterTestCatalogues()
{
    // The check keeps repeated calls from raising the registration count, so the fixture and the
    // fallback test can call this freely.
    if (!QFile::exists(":/translations/en.qm"))
        Q_INIT_RESOURCE(TestTranslations);
}
static void UnregisterTestCatalogues()
{
    // Stops as soon as the catalogue is gone; the limit of 8 keeps a catalogue that cannot be
    // removed from looping forever.
    for (int i = 0; i < 8 && QFile::exists(":/translations/en.qm"); ++i)
        Q_CLEANUP_RESOURCE(TestTranslations);
}

namespace {

// A page as the GUI's pages are made.
class TestPage : public TranslationWidget {
public:
    TestPage()
        : m_label(new QLabel(this))
    {
        // Called here and not left to the base class, because during the base's constructor a
        // virtual call would not reach this override. It also makes the count 1 for a finished
        // page.
        retranslateUi();
    }
    QString text() const { return m_label->text(); }
    // Asks the page's own translator directly, which shows what was loaded even though it is not
    // installed in the application.
    QString ownCatalogue(const char* context, const char* source) { return translator().translate(context, source); }
    int retranslations = 0;

protected:
    void retranslateUi() override
    {
        ++retranslations;
        m_label->setText(QCoreApplication::translate("TestPage", "Scan"));
    }

private:
    QLabel* m_label;
};

// What a running event loop does when a translator comes or goes: the application hears
// of the change and passes it on to every window and its widgets.
void AnnounceLanguageChange()
{
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    // Widgets may get the change as a posted event; this delivers it now, as no event loop is
    // running.
    QCoreApplication::sendPostedEvents();
}

// Routes Qt's messages through LogToFile into the log capture, so tests can check the loader's
// warnings. The destructor's body restores handler and locale while the capture still exists.
class TranslationWidgetTest : public ::testing::Test {
protected:
    TranslationWidgetTest() { RegisterTestCatalogues(); }
    ~TranslationWidgetTest() override
    {
        qInstallMessageHandler(m_previousHandler);
        QLocale::setDefault(m_previousLocale);
    }

    // A default-constructed QLocale is a copy of the current default, so this keeps the value from
    // before the test.
    QLocale m_previousLocale;
    QtMessageHandler m_previousHandler = qInstallMessageHandler(LogToFile);
    VeltraTesting::LogCapture log{""};
};

TEST_F(TranslationWidgetTest, ThePageLoadsTheSystemLanguagesCatalogueWithoutInstallingIt)
{
    VeltraQtTesting::ScopedLanguage language("de_DE");
    TestPage page;
    EXPECT_TRUE(log.contains("TranslationWidget::loadTranslation() langName de"));
    // Building the page also made the system language the default locale.
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(page.ownCatalogue("MainWindow", "English"), "Deutsch");
    EXPECT_EQ(page.text(), "Scan"); // the application's translators translate the page
    EXPECT_FALSE(log.containsPart("falling back"));
}

// A language chosen at run time stays the default locale when a page is built later
// (a dialog opened after the choice), whatever the system language.
TEST_F(TranslationWidgetTest, ALanguageChosenAtRunTimeOutlastsPagesBuiltLater)
{
    VeltraQtTesting::ScopedLanguage language("en_US");
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    // Setting the default locale alone is not what marks a choice; ChooseLocale records it for
    // pages built later, and nullopt below withdraws it.
    TranslationWidget::ChooseLocale(french);
    TestPage page;
    EXPECT_EQ(QLocale().name().toStdString(), "fr_FR");
    EXPECT_TRUE(log.contains("TranslationWidget::loadTranslation() langName fr"));
    TranslationWidget::ChooseLocale(std::nullopt);
    TestPage later;
    EXPECT_EQ(QLocale().name().toStdString(), "en_US"); // the system language again
}

struct FallbackCase {
    const char* locale;
    bool englishThere;
    const char* displayName;
    std::vector<std::string> warnings;
};

TEST_F(TranslationWidgetTest, WithoutACatalogueForTheLanguageEnglishIsUsed)
{
    // Swedish has no test catalogue and an empty language name matches none, so both give one
    // warning and the English texts. With the English catalogue removed as well, a second warning
    // follows and the lookup returns an empty text.
    const FallbackCase cases[] = {
        {"sv_SE", true, "English", {"TranslationWidget::loadTranslation() Locale not found, falling back to English."}},
        {"", true, "English", {"TranslationWidget::loadTranslation() Locale not found, falling back to English."}},
        {"sv_SE",
         false,
         "",
         {"TranslationWidget::loadTranslation() Locale not found, falling back to English.",
          "TranslationWidget::loadTranslation() English translation not found, using built-in strings."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        if (!c.englishThere)
            UnregisterTestCatalogues();
        log.clear();
        {
            // The language must be set before the page is built, since the page loads its
            // catalogue while it is constructed.
            VeltraQtTesting::ScopedLanguage language(c.locale);
            TestPage page;
            EXPECT_EQ(page.ownCatalogue("MainWindow", "English"), c.displayName);
        }
        std::vector<std::string> warnings;
        // The message naming the language is logged as well and is no warning, so it is filtered
        // out before the comparison.
        for (const auto& text : log.texts())
            if (text.find("langName") == std::string::npos)
                warnings.push_back(text);
        EXPECT_EQ(warnings, c.warnings);
        // Brings the catalogues back for the next case and later tests; it does nothing if they
        // were not removed.
        RegisterTestCatalogues();
    }
}

TEST_F(TranslationWidgetTest, APageAppliesItsTextsAgainWhenTheLanguageChanges)
{
    VeltraQtTesting::ScopedLanguage language("en_US");
    TestPage page;
    // Counts from here leave out the call made by the constructor. One installation and one
    // removal must then add exactly two.
    const int before = page.retranslations;
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/de.qm")));
    QCoreApplication::installTranslator(&german);
    AnnounceLanguageChange();
    EXPECT_EQ(page.text(), QString::fromUtf8("Pr\u00fcfen"));
    QCoreApplication::removeTranslator(&german);
    AnnounceLanguageChange();
    EXPECT_EQ(page.text(), "Scan");
    EXPECT_EQ(page.retranslations, before + 2);
    // Other events leave the texts alone.
    QEvent other(QEvent::FontChange);
    QCoreApplication::sendEvent(&page, &other);
    EXPECT_EQ(page.retranslations, before + 2);
}

TEST_F(TranslationWidgetTest, TheLoaderNamesItsCallerInItsWarnings)
{
    InitQtCommonResources();
    QTranslator translator;
    EXPECT_TRUE(TranslationLoader::Load(translator, QLocale("fr_FR"), "VlQtCommon", "-",
                                        ":/translations/VlQtCommon-en.qm", "VLAVDialog::loadTranslation()"));
    EXPECT_FALSE(log.containsPart("falling back"));
    // Neither the Swedish nor the English file exists under this name, so loading fails after both
    // warnings, and each starts with the caller's name passed as the last argument.
    EXPECT_FALSE(TranslationLoader::Load(translator, QLocale("sv_SE"), "NoSuchCatalogue", "-",
                                         ":/translations/NoSuchCatalogue-en.qm", "VLAVDialog::loadTranslation()"));
    EXPECT_TRUE(log.contains("VLAVDialog::loadTranslation() Locale not found, falling back to English."));
    EXPECT_TRUE(log.contains("VLAVDialog::loadTranslation() English translation not found, using built-in strings."));
}

} // namespace
