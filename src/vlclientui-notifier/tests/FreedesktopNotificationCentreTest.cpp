// The freedesktop centre where no notification service answers: on a session bus
// without the service and without any bus it takes nothing, so the tray falls back to
// its icon's message. (With a service: the end-to-end tests.)
#include "TrayTestSupport.h"

#include "vlclientui-notifier/FreedesktopNotificationCentre.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

TEST(FreedesktopNotificationCentreTest, ABusWithoutTheServiceTakesNothing)
{
    TrayTest::PrivateSessionBus bus;
    const QString address = bus.Address();
    ASSERT_FALSE(address.isEmpty());
    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, "no-service");
        ASSERT_TRUE(connection.isConnected());
        FreedesktopNotificationCentre centre(connection);
        TrayNotification notification{0, "Malware detected", "File: /a", "{}"};
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(centre.Deliver(notification));
        EXPECT_LT(timer.elapsed(), FreedesktopNotificationCentre::CallTimeoutMs);
        EXPECT_TRUE(centre.Delivered().empty());
    }
    QDBusConnection::disconnectFromBus("no-service");
}

TEST(FreedesktopNotificationCentreTest, NoBusTakesNothing)
{
    FreedesktopNotificationCentre centre(QDBusConnection("not connected"));
    TrayNotification notification{0, "Malware detected", "File: /a", "{}"};
    EXPECT_FALSE(centre.Deliver(notification));
}

} // namespace
