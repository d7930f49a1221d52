/*
 * Checks the table that turns a numeric scan state into text, first in English and then with a
 * German catalogue installed. One test looks up single codes and compares the full list with those
 * lookups; the other takes the list before and after installing a translator and counts the
 * entries that differ. The application's translators are shared state, so the second test removes
 * its own again before it compares.
 */
#include "qtcommon/QtCommonResources.h"
#include "qtcommon/ReportDataBase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

namespace {

struct StatusCase {
    int code;
    const char* english;
};

TEST(ReportDataBase, StateCodesGiveTheirTexts)
{
    const StatusCase cases[] = {
        {0, "Unknown"},
        {1, "Suspected virus"},
        {2, "Virus found"},
        {6, "Moved to Quarantine"},
        {9, "Moved back from Quarantine"},
        {12, "Error when moving back from Quarantine"},
        {13, "Quarantined file could not be disinfected"},
        {19, "File does not exist"},
        {20, "Mail is infected"},
        {22, "MailQObject::tryToSend"}, // an internal name, exactly as written
        {32, "Error"},
        {41, ""}, // reserved: the codes after it keep their places
        {42, ""},
        {43, "MdmRequestAppUnblock"},
        {69, "Spam detected"},
        {89, "Quarantining failed"},
        {90, "Error restore path does not exist"},
        {91, "Action error"},
        {1000, "Action error"},
        {-1, "Action error"},
        {-2147483647 - 1, "Action error"},
    };
    ReportDataBase texts;
    for (const auto& c : cases)
        EXPECT_EQ(texts.status_txt(c.code).toStdString(), c.english) << c.code;
    const auto list = ReportDataBase::status_txt_list();
    // Codes 0 to 90 make 91 entries, so 91 is the first code past the table and gives "Action
    // error", as 1000 and the negative codes do.
    ASSERT_EQ(list.size(), 91);
    for (int code = 0; code < list.size(); ++code)
        EXPECT_EQ(list[code], texts.status_txt(code)) << code;
}

TEST(ReportDataBase, TheProductsOwnStatesFollowTheLanguage)
{
    InitQtCommonResources();
    const auto english = ReportDataBase::status_txt_list();
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/VlQtCommon-de.qm")));
    QCoreApplication::installTranslator(&german);
    // These lookups must run while the translator is installed; the comparisons after its removal
    // work on the stored results.
    const auto translated = ReportDataBase::status_txt_list();
    ReportDataBase texts;
    const QString actionError = texts.status_txt(91);
    const QString virusFound = texts.status_txt(2);
    const QString spam = texts.status_txt(69);
    QCoreApplication::removeTranslator(&german);

    EXPECT_EQ(virusFound, "Virus gefunden");
    EXPECT_EQ(actionError, "Aktionsfehler");
    EXPECT_EQ(spam, "Spam detected"); // not one of the product's states: never translated
    // Codes 0 to 20, 29 to 32, 89 and 90 are the product's states; all of them are
    // translated, nothing else is.
    int changed = 0;
    for (int code = 0; code < english.size(); ++code) {
        // The list ends at 90, so the last condition covers just 89 and 90.
        const bool own = code <= 20 || (code >= 29 && code <= 32) || code >= 89;
        EXPECT_EQ(translated[code] != english[code], own) << code << " " << english[code].toStdString();
        changed += translated[code] != english[code];
    }
    // 21 codes from 0 to 20, 4 from 29 to 32, and 2 at the end make 27.
    EXPECT_EQ(changed, 27);
}

} // namespace
