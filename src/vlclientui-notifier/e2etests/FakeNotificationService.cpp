/*
 * Plays the desktop's notification service on the bus at m_bus, so that tests can see what a
 * client asked to show. Calls arriving over D-Bus are recorded in m_calls and m_closed, and Click
 * sends back the signal a real service emits when the user activates a notification. The
 * constructor and Click reach the same connection through its name.
 */
#include "FakeNotificationService.h"

namespace {

const QString ConnectionName = QStringLiteral("fake-notification-service");

} // namespace

FakeNotificationService::FakeNotificationService()
{
    if (m_bus.Address().isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.Address(), ConnectionName);
    // The object is exported before the service name is claimed, so a client that sees the name
    // finds the object behind it. A failed step skips the rest and leaves m_ready false.
    m_ready = bus.isConnected() &&
              bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                 QDBusConnection::ExportAllSlots) &&
              bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationService::~FakeNotificationService()
{
    QDBusConnection::disconnectFromBus(ConnectionName);
}

uint FakeNotificationService::Notify(const QString& application, uint, const QString&, const QString& summary,
                                     const QString& body, const QStringList& actions, const QVariantMap&, int)
{
    // Ids count from 1, as the notification protocol does not allow 0.
    const uint id = static_cast<uint>(m_calls.size()) + 1;
    m_calls.push_back({id, application, summary, body, actions});
    return id;
}

void FakeNotificationService::CloseNotification(uint id) { m_closed.push_back(id); }

QStringList FakeNotificationService::GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Veltra tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

void FakeNotificationService::Click(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    QDBusConnection(ConnectionName).send(signal);
}
