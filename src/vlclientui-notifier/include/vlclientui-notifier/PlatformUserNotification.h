#pragma once
// The one notification layer of the tray process: ShowMessage hands a notification to
// the desktop's notification centre (QVLMacSystemTrayIcon) and, where no centre takes it,
// shows it as the tray icon's own message; either way a click comes back once as
// NotificationClicked with the notification's info text.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

class PlatformNotificationCallback {
public:
    virtual ~PlatformNotificationCallback() = default;
    virtual void NotificationClickedCallback(QString& info) = 0;
};

class PlatformUserNotification : public QObject, public PlatformNotificationCallback {
    Q_OBJECT

public:
    // The process's one object; the first call sets up the native layer.
    static PlatformUserNotification* instance();

    static void ShowMessage(QSystemTrayIcon& trayIcon, const QString& title, const QString& text,
                            const QString& info, QSystemTrayIcon::MessageIcon icon);
    QStringList ClearAll();

    void NotificationClickedCallback(QString& info) override;

signals:
    void NotificationClicked(QString userInfo);

private:
    PlatformUserNotification() = default;
    // The fallback: the tray icon's message; a click on it is a click on the last one.
    void showOnTrayIcon(QSystemTrayIcon& trayIcon, const QString& title, const QString& text, const QString& info);

    bool m_initialized = false;
    QPointer<QSystemTrayIcon> m_fallbackIcon;
    QString m_fallbackInfo;
};
