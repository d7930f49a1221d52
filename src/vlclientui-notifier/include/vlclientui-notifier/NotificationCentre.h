#pragma once
// The desktop's notification centre as the tray uses it: deliver a notification (title,
// text and one info text that comes back on a click), list and withdraw the delivered
// ones, and tell a delegate when the user activates one. The macOS user-notification
// centre, the freedesktop notification service (FreedesktopNotificationCentre) and the
// stand-in the tests drive all offer this.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TrayNotification {
    std::uint64_t id = 0; // given by the centre on delivery
    QString title;
    QString text;
    QString info;
};

class INotificationCentreDelegate {
public:
    virtual ~INotificationCentreDelegate() = default;
    // The user clicked a delivered notification.
    virtual void DidActivate(const TrayNotification& notification) = 0;
};

class INotificationCentre {
public:
    virtual ~INotificationCentre() = default;
    // Delivers at once; false when the centre did not take it (no service answers).
    virtual bool Deliver(TrayNotification& notification) = 0;
    // The delivered notifications still shown, in delivery order.
    virtual std::vector<TrayNotification> Delivered() const = 0;
    virtual void RemoveDelivered(std::uint64_t id) = 0;
    virtual void RemoveAllDelivered() = 0;
    // Not owned; null stops the reports.
    virtual void SetDelegate(INotificationCentreDelegate* delegate) = 0;
};

// A centre in memory that records what it was given; tests click with Activate.
class StandInNotificationCentre : public INotificationCentre {
public:
    bool Deliver(TrayNotification& notification) override;
    std::vector<TrayNotification> Delivered() const override { return m_delivered; }
    void RemoveDelivered(std::uint64_t id) override;
    void RemoveAllDelivered() override { m_delivered.clear(); }
    void SetDelegate(INotificationCentreDelegate* delegate) override { m_delegate = delegate; }

    // The user clicks delivered notification `id`; false when there is none.
    bool Activate(std::uint64_t id);
    // Every notification ever delivered.
    const std::vector<TrayNotification>& History() const { return m_history; }
    // While false, Deliver refuses (a desktop without a notification service).
    void Available(bool available) { m_available = available; }

private:
    std::vector<TrayNotification> m_delivered;
    std::vector<TrayNotification> m_history;
    INotificationCentreDelegate* m_delegate = nullptr;
    std::uint64_t m_nextId = 1;
    bool m_available = true;
};

// The centre of the running platform: on Linux the desktop's notification service on
// the session bus.
std::unique_ptr<INotificationCentre> PlatformNotificationCentre();
