/*
 * Keeps one user's client settings in a QSettings file, each under a fixed key with a getter and a
 * setter of the same name. Numbers and text go straight through, dates pass through the two date
 * helpers as ISO text, and the interface scale is clamped on its way in and out. Values set here
 * may stay in memory until QSettings writes them or Sync is called.
 */
#include "qtcommon/UserSettings.h"

#include <QDir>

#include <algorithm>

namespace {
// These keys are the names in the users' existing files: after a rename the stored value is no
// longer found and the default is returned.
const QString kLanguage = QStringLiteral("Language");
const QString kSoftwareUpdateStatus = QStringLiteral("SoftwareUpdateStatus");
const QString kSoftwareUpdateLastTry = QStringLiteral("SoftwareUpdateLastTry");
const QString kSoftwareUpdateLastChecked = QStringLiteral("SoftwareUpdateLastChecked");
const QString kUserInterfaceScalePercent = QStringLiteral("UserInterfaceScalePercent");
const QString kLogLevel = QStringLiteral("LogLevel");
} // namespace

QString UserSettings::DefaultPath() { return QDir::homePath() + QStringLiteral("/.veltra/vlclientui.ini"); }

UserSettings::UserSettings()
    : UserSettings(DefaultPath())
{
}

UserSettings::UserSettings(const QString& path)
    : m_settings(path, QSettings::NativeFormat)
{
}

QString UserSettings::Language() { return m_settings.value(kLanguage, QString()).toString(); }
void UserSettings::Language(QString language) { m_settings.setValue(kLanguage, language); }

int UserSettings::SoftwareUpdateStatus() { return m_settings.value(kSoftwareUpdateStatus, 0).toInt(); }
void UserSettings::SoftwareUpdateStatus(int softwareUpdateStatus)
{
    m_settings.setValue(kSoftwareUpdateStatus, softwareUpdateStatus);
}

QDateTime UserSettings::SoftwareUpdateLastTry() { return date(kSoftwareUpdateLastTry); }
void UserSettings::SoftwareUpdateLastTry(QDateTime value) { date(kSoftwareUpdateLastTry, value); }

QDateTime UserSettings::SoftwareUpdateLastChecked() { return date(kSoftwareUpdateLastChecked); }
void UserSettings::SoftwareUpdateLastChecked(QDateTime value) { date(kSoftwareUpdateLastChecked, value); }

// Clamped on reading too, because the file can be edited by hand; text that is not a number
// becomes 0 and is then clamped like any other value.
int UserSettings::UserInterfaceScalePercent()
{
    int percent = m_settings.value(kUserInterfaceScalePercent, DefaultScalePercent).toInt();
    ClampUserInterfaceScalePercent(percent);
    return percent;
}

void UserSettings::UserInterfaceScalePercent(int percent)
{
    ClampUserInterfaceScalePercent(percent);
    m_settings.setValue(kUserInterfaceScalePercent, percent);
}

int UserSettings::LogLevel() { return m_settings.value(kLogLevel, DefaultLogLevel).toInt(); }
void UserSettings::LogLevel(int logLevel) { m_settings.setValue(kLogLevel, logLevel); }

// Also takes in changes that other processes have made to the file.
void UserSettings::Sync() { m_settings.sync(); }

void UserSettings::ClampUserInterfaceScalePercent(int& percent) const
{
    percent = std::clamp(percent, MinScalePercent, MaxScalePercent);
}

// A missing key gives empty text and so an invalid QDateTime, which callers can test with isValid.
QDateTime UserSettings::date(const QString& key)
{
    return QDateTime::fromString(m_settings.value(key, QDateTime().toString(Qt::ISODate)).toString(), Qt::ISODate);
}

// The format has no milliseconds: 12:30:45.678 comes back as 12:30:45. An invalid date is stored
// as empty text and reads back as invalid.
void UserSettings::date(const QString& key, const QDateTime& value)
{
    m_settings.setValue(key, value.toString(Qt::ISODate));
}
