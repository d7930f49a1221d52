#pragma once
// UserSettings: one user's preferences of the GUI and the tray, kept in
// "~/.veltra/vlclientui.ini" (Qt's native settings format): interface language and scale,
// log level and the state of the last software-update check. All keys live at the top
// level of the file. Setters change the settings object; the file follows when the
// settings are synchronised (Sync, or when the object goes).
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>

class UserSettings : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultLogLevel = 2;
    static constexpr int DefaultScalePercent = 100;
    static constexpr int MinScalePercent = 80;
    static constexpr int MaxScalePercent = 150;

    // "~/.veltra/vlclientui.ini" of the user running the program.
    static QString DefaultPath();

    UserSettings();
    explicit UserSettings(const QString& path);

    Q_INVOKABLE QString Language();
    Q_INVOKABLE void Language(QString language);
    Q_INVOKABLE int SoftwareUpdateStatus();
    Q_INVOKABLE void SoftwareUpdateStatus(int softwareUpdateStatus);
    // An invalid date when none (or no readable one) is stored.
    Q_INVOKABLE QDateTime SoftwareUpdateLastTry();
    Q_INVOKABLE void SoftwareUpdateLastTry(QDateTime softwareUpdateLastTry);
    Q_INVOKABLE QDateTime SoftwareUpdateLastChecked();
    Q_INVOKABLE void SoftwareUpdateLastChecked(QDateTime softwareUpdateLastChecked);
    // Always within 80 to 150, also for a value edited by hand.
    Q_INVOKABLE int UserInterfaceScalePercent();
    Q_INVOKABLE void UserInterfaceScalePercent(int userInterfaceScalePercent);
    Q_INVOKABLE int LogLevel();
    Q_INVOKABLE void LogLevel(int logLevel);

    // Writes pending changes and reads what other processes changed.
    Q_INVOKABLE void Sync();
    // A value below 80 becomes 80, above 150 becomes 150.
    void ClampUserInterfaceScalePercent(int& percent) const;

private:
    QDateTime date(const QString& key);
    void date(const QString& key, const QDateTime& value);

    QSettings m_settings;
};
