/*
 * Checks the user's settings file: defaults, reading, range limits, dates and sharing with other
 * programs. Every test works in a temporary home folder, writes the file by hand, through
 * UserSettings or through a plain QSettings, and reads it back by another route. Objects that
 * write are closed or synchronised before the file is read, because a change need not be on disk
 * until then.
 */
#include "qtcommon/UserSettings.h"

#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>
#include <fstream>

namespace {

class UserSettingsTest : public ::testing::Test {
protected:
    // The file as another program (or the user's editor) leaves it.
    void writeFile(const std::string& text)
    {
        std::filesystem::create_directories(home.path() + "/.veltra");
        // Replaces the whole file, so no key of an earlier case is left over. The stream closes at
        // the end of the statement.
        std::ofstream(path.toStdString()) << text;
    }

    VeltraTesting::TempDir home;
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
    // Built from the temporary home without asking UserSettings, so it can serve as the expected
    // default path. HOME has to be redirected first, hence the order of the members.
    QString path = QString::fromStdString(home.path()) + "/.veltra/vlclientui.ini";
};

TEST_F(UserSettingsTest, AMissingFileGivesTheDefaults)
{
    UserSettings settings;
    EXPECT_EQ(UserSettings::DefaultPath(), path);
    EXPECT_EQ(settings.Language(), "");
    EXPECT_EQ(settings.SoftwareUpdateStatus(), 0);
    EXPECT_FALSE(settings.SoftwareUpdateLastTry().isValid());
    EXPECT_FALSE(settings.SoftwareUpdateLastChecked().isValid());
    EXPECT_EQ(settings.UserInterfaceScalePercent(), 100);
    EXPECT_EQ(settings.LogLevel(), 2);
}

struct FileCase {
    const char* line;
    int scale;
    int logLevel;
    int updateStatus;
    QString language;
};

TEST_F(UserSettingsTest, ValuesAreReadFromTheFileAsStored)
{
    // A default applies only to a missing key. Text that is no number reads as 0: "high" gives log
    // level 0 and not the default 2, and a scale of "abc" becomes 0 and is then raised to the
    // minimum of 80.
    const FileCase cases[] = {
        {"UserInterfaceScalePercent=120\nLogLevel=4\nSoftwareUpdateStatus=3\nLanguage=de_DE", 120, 4, 3, "de_DE"},
        {"UserInterfaceScalePercent=200", 150, 2, 0, ""},    // edited by hand above the range
        {"UserInterfaceScalePercent=10", 80, 2, 0, ""},      // and below it
        {"UserInterfaceScalePercent=abc\nLogLevel=high", 80, 0, 0, ""}, // no number reads as 0
        {"LogLevel=0", 100, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // QSettings treats the section "General" of an INI file as the top level, so these keys
        // are found without a group name.
        writeFile(std::string("[General]\n") + c.line + "\n");
        UserSettings settings(path);
        EXPECT_EQ(settings.UserInterfaceScalePercent(), c.scale);
        EXPECT_EQ(settings.LogLevel(), c.logLevel);
        EXPECT_EQ(settings.SoftwareUpdateStatus(), c.updateStatus);
        EXPECT_EQ(settings.Language(), c.language);
    }
}

TEST_F(UserSettingsTest, TheScaleIsStoredWithinItsRange)
{
    const std::pair<int, int> cases[] = {{79, 80}, {80, 80}, {100, 100}, {150, 150}, {151, 150}, {-5, 80}};
    for (const auto& [set, stored] : cases) {
        {
            UserSettings settings(path);
            settings.UserInterfaceScalePercent(set);
        }
        // Read with a plain QSettings because UserSettings also limits the scale when reading,
        // which would hide a value stored out of range.
        EXPECT_EQ(QSettings(path, QSettings::NativeFormat).value("UserInterfaceScalePercent").toInt(), stored) << set;
    }
    int value = 151;
    // The limit is applied to the caller's variable in place.
    UserSettings(path).ClampUserInterfaceScalePercent(value);
    EXPECT_EQ(value, 150);
}

TEST_F(UserSettingsTest, DatesRoundTripToTheSecondAndBadTextIsNoDate)
{
    const QDateTime when = QDateTime::fromString("2024-03-05T14:07:09", Qt::ISODate);
    {
        UserSettings settings(path);
        // 14:07:09.640 has to come back as 14:07:09, cut off and not rounded up; the comparison
        // below would notice leftover milliseconds.
        settings.SoftwareUpdateLastTry(when.addMSecs(640)); // sub-second part is not kept
        settings.SoftwareUpdateLastChecked(when);
    }
    UserSettings settings(path);
    EXPECT_EQ(settings.SoftwareUpdateLastTry(), when);
    EXPECT_EQ(settings.SoftwareUpdateLastChecked(), when);

    writeFile("[General]\nSoftwareUpdateLastTry=yesterday\n");
    EXPECT_FALSE(UserSettings(path).SoftwareUpdateLastTry().isValid());
}

TEST_F(UserSettingsTest, ChangesOfAnotherProgramAreSeenAfterSync)
{
    // Opened before the other program writes, so the new values can reach this object only through
    // Sync.
    UserSettings mine(path);
    EXPECT_EQ(mine.LogLevel(), 2);
    {
        // The inner scope destroys this object, which writes its changes to the file before Sync
        // reads it.
        QSettings other(path, QSettings::NativeFormat);
        other.setValue("LogLevel", 4);
        other.setValue("Language", "fr");
    }
    mine.Sync();
    EXPECT_EQ(mine.LogLevel(), 4);
    EXPECT_EQ(mine.Language(), "fr");
    // Keys stay at the top level of the file, where the tray reads "Language".
    mine.Language("it");
    mine.Sync();
    // No child groups means that the setter added no section of its own.
    EXPECT_EQ(QSettings(path, QSettings::NativeFormat).childGroups(), QStringList());
    EXPECT_EQ(QSettings(path, QSettings::NativeFormat).value("Language").toString(), "it");
}

} // namespace
