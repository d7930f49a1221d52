#pragma once
// The notification centre of Linux desktops: the service "org.freedesktop.Notifications"
// on the session bus. A notification is one Notify call with the default action (a
// click); the service's ActionInvoked signal is the click, NotificationClosed withdraws
// it. A call the service does not answer within the time-out counts as not delivered,
// so the tray falls back to its icon's own message.
#include "vlclientui-notifier/NotificationCentre.h"

#include <QDBusConnection>
#include <QObject>

class FreedesktopNotificationCentre : public QObject, public INotificationCentre {
    Q_OBJECT

public:
    static constexpr int CallTimeoutMs = 3000;
    static const char* const Service;   // "org.freedesktop.Notifications"
    static const char* const Path;      // "/org/freedesktop/Notifications"
    static const char* const Interface; // "org.freedesktop.Notifications"
    static const char* const ClickAction; // "default"

    explicit FreedesktopNotificationCentre(QDBusConnection bus = QDBusConnection::sessionBus(),
                                           int callTimeoutMs = CallTimeoutMs);

    bool Deliver(TrayNotification& notification) override;
    std::vector<TrayNotification> Delivered() const override { return m_delivered; }
    void RemoveDelivered(std::uint64_t id) override;
    void RemoveAllDelivered() override;
    void SetDelegate(INotificationCentreDelegate* delegate) override { m_delegate = delegate; }

private slots:
    void slot_ActionInvoked(uint id, const QString& action);
    void slot_NotificationClosed(uint id, uint reason);

private:
    void forget(std::uint64_t id);

    QDBusConnection m_bus;
    const int m_callTimeoutMs;
    std::vector<TrayNotification> m_delivered;
    INotificationCentreDelegate* m_delegate = nullptr;
};
