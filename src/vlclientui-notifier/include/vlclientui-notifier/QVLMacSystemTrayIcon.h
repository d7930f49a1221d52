#pragma once
// The tray's native notifications over the platform's notification centre: deliver one
// notification with its info text, withdraw all of them, and report a click through the
// one delegate (VLNSStatusItem) to the callback given at the first Initialize.
#include "vlclientui-notifier/NotificationCentre.h"

#include <QString>
#include <QStringList>

#include <memory>

class PlatformNotificationCallback;

// The delegate of the notification centre: a click withdraws the notification, then
// hands its info text to the callback.
class VLNSStatusItem : public INotificationCentreDelegate {
public:
    VLNSStatusItem(INotificationCentre& centre, PlatformNotificationCallback* handler);
    void DidActivate(const TrayNotification& notification) override;

private:
    INotificationCentre& m_centre;
    PlatformNotificationCallback* m_notificationHandler; // not owned
};

class QVLMacSystemTrayIcon {
public:
    // The first call makes the delegate with `handler`; later calls change nothing.
    static QVLMacSystemTrayIcon* Initialize(PlatformNotificationCallback* handler);
    // False when the centre did not take the notification.
    static bool ShowMessage(const QString& title, const QString& text, const QString& info);
    // Withdraws every delivered notification; their info texts in delivery order.
    static QStringList ClearAll();

    // Replaces the centre (before the first Initialize; tests give a stand-in). The
    // default is PlatformNotificationCentre().
    static void UseCentre(std::unique_ptr<INotificationCentre> centre);
    static INotificationCentre& Centre();
};
