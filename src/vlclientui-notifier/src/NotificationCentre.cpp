/*
 * Delivers tray notifications, either into lists in memory or through the desktop's D-Bus
 * notification service, and reports clicks to a delegate. Deliver writes the id into the caller's
 * object, and a click counts only while that id is still in m_delivered. With D-Bus, clicks and
 * closings come back as signals: ActionInvoked leads to the delegate, NotificationClosed drops the
 * entry.
 */
#include "vlclientui-notifier/FreedesktopNotificationCentre.h"
#include "vlclientui-notifier/NotificationCentre.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDebug>
#include <QVariantMap>

#include <algorithm>

bool StandInNotificationCentre::Deliver(TrayNotification& notification)
{
    if (!m_available)
        return false;
    // The id is set before the copies are made, so both lists and the caller hold the same one.
    // RemoveDelivered takes entries out of m_delivered only.
    notification.id = m_nextId++;
    m_delivered.push_back(notification);
    m_history.push_back(notification);
    return true;
}

void StandInNotificationCentre::RemoveDelivered(std::uint64_t id)
{
    std::erase_if(m_delivered, [id](const TrayNotification& n) { return n.id == id; });
}

// True means the notification was still delivered, even if no delegate is set to hear of the
// click.
bool StandInNotificationCentre::Activate(std::uint64_t id)
{
    const auto it = std::find_if(m_delivered.begin(), m_delivered.end(),
                                 [id](const TrayNotification& n) { return n.id == id; });
    if (it == m_delivered.end())
        return false;
    // A copy, because the delegate may remove the notification while it handles the click, and the
    // iterator would then be invalid.
    const TrayNotification clicked = *it;
    if (m_delegate)
        m_delegate->DidActivate(clicked);
    return true;
}

std::unique_ptr<INotificationCentre> PlatformNotificationCentre()
{
    return std::make_unique<FreedesktopNotificationCentre>();
}

const char* const FreedesktopNotificationCentre::Service = "org.freedesktop.Notifications";
const char* const FreedesktopNotificationCentre::Path = "/org/freedesktop/Notifications";
const char* const FreedesktopNotificationCentre::Interface = "org.freedesktop.Notifications";
const char* const FreedesktopNotificationCentre::ClickAction = "default";

FreedesktopNotificationCentre::FreedesktopNotificationCentre(QDBusConnection bus, int callTimeoutMs)
    : m_bus(std::move(bus))
    , m_callTimeoutMs(callTimeoutMs)
{
    // Without a bus no signals are connected, and Deliver reports false.
    if (!m_bus.isConnected())
        return;
    // The service sends its signals from its unique name: any sender is accepted, and
    // only the ids this centre delivered are acted on.
    m_bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(slot_ActionInvoked(uint, QString)));
    m_bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(slot_NotificationClosed(uint, uint)));
}

bool FreedesktopNotificationCentre::Deliver(TrayNotification& notification)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Actions are pairs of key and label. slot_ActionInvoked accepts this key alone, so both
    // places must use the same constant.
    const QStringList actions{QString::fromLatin1(ClickAction),
                              QCoreApplication::translate("QObject", "Open", "Notification action")};
    // Order and types must match the Notify method: 0u replaces no earlier notification and has to
    // be unsigned, and -1 leaves the display time to the service.
    call << QCoreApplication::applicationName() << 0u << QString() << notification.title << notification.text
         << actions << QVariantMap() << -1;
    // Blocks the caller for up to m_callTimeoutMs, since the id is known only from the reply.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning().noquote() << "FreedesktopNotificationCentre::Deliver() no notification service: " +
                                    reply.errorMessage();
        return false;
    }
    notification.id = reply.arguments().first().toUInt();
    m_delivered.push_back(notification);
    return true;
}

void FreedesktopNotificationCentre::forget(std::uint64_t id)
{
    std::erase_if(m_delivered, [id](const TrayNotification& n) { return n.id == id; });
}

void FreedesktopNotificationCentre::RemoveDelivered(std::uint64_t id)
{
    // Forgotten before the service is asked, so a late click no longer reaches the delegate, and
    // the closing signal that follows finds nothing to erase.
    forget(id);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << static_cast<uint>(id);
    m_bus.call(call, QDBus::NoBlock);
}

void FreedesktopNotificationCentre::RemoveAllDelivered()
{
    // Loops over a copy, as RemoveDelivered erases from m_delivered.
    const auto delivered = m_delivered;
    for (const TrayNotification& n : delivered)
        RemoveDelivered(n.id);
}

void FreedesktopNotificationCentre::slot_ActionInvoked(uint id, const QString& action)
{
    if (action != QLatin1String(ClickAction))
        return;
    const auto it = std::find_if(m_delivered.begin(), m_delivered.end(),
                                 [id](const TrayNotification& n) { return n.id == id; });
    if (it == m_delivered.end())
        return;
    // Copied as in Activate: the delegate may call RemoveDelivered from here.
    const TrayNotification clicked = *it;
    if (m_delegate)
        m_delegate->DidActivate(clicked);
}

// Only forgets the entry: the service has closed the notification already, so there is nothing
// left to ask of it.
void FreedesktopNotificationCentre::slot_NotificationClosed(uint id, uint) { forget(id); }
