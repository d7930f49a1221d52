#pragma once
// A private session bus (its own dbus-daemon) with a small notification service in the
// test process: it takes the name "org.freedesktop.Notifications", records every Notify
// call and answers with the next id; Click sends the service's ActionInvoked signal the
// way a desktop does when the user clicks a notification.
#include "TrayTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

struct NotifyCall {
    uint id;
    QString application;
    QString summary;
    QString body;
    QStringList actions;
};

class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    FakeNotificationService();
    ~FakeNotificationService() override;

    // The bus address for the programs under test; empty when the bus did not start.
    const QString& Address() const { return m_bus.Address(); }
    bool Ready() const { return m_ready; }
    const std::vector<NotifyCall>& Calls() const { return m_calls; }
    std::vector<uint> Closed() const { return m_closed; }
    void Click(uint id);

public slots:
    uint Notify(const QString& application, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    TrayTest::PrivateSessionBus m_bus;
    bool m_ready = false;
    std::vector<NotifyCall> m_calls;
    std::vector<uint> m_closed;
};
