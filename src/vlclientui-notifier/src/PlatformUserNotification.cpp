/*
 * Posts desktop notifications and turns a click on one into the NotificationClicked signal. A
 * message goes first to the notification centre; when that refuses it, the tray icon's own balloon
 * shows it instead. A click comes back through VLNSStatusItem or, for a balloon, through the
 * messageClicked connection, and both end in NotificationClickedCallback. Centre, delegate and
 * handler are process-wide statics, so PlatformUserNotification::instance() has to run before
 * clicks on centre notifications can be heard.
 */
#include "vlclientui-notifier/PlatformUserNotification.h"
#include "vlclientui-notifier/QVLMacSystemTrayIcon.h"

#include <QDebug>

namespace {

std::unique_ptr<INotificationCentre>& centreSlot()
{
    static std::unique_ptr<INotificationCentre> centre;
    return centre;
}

std::unique_ptr<VLNSStatusItem>& delegateSlot()
{
    static std::unique_ptr<VLNSStatusItem> delegate;
    return delegate;
}

// The callback of the first Initialize, kept for a centre given later.
PlatformNotificationCallback*& handlerSlot()
{
    static PlatformNotificationCallback* handler = nullptr;
    return handler;
}

} // namespace

VLNSStatusItem::VLNSStatusItem(INotificationCentre& centre, PlatformNotificationCallback* handler)
    : m_centre(centre)
    , m_notificationHandler(handler)
{
    m_centre.SetDelegate(this);
}

void VLNSStatusItem::DidActivate(const TrayNotification& notification)
{
    m_centre.RemoveDelivered(notification.id);
    // The callback takes a non-const reference, so it gets a copy and the const notification stays
    // as it is.
    QString info = notification.info;
    if (m_notificationHandler)
        m_notificationHandler->NotificationClickedCallback(info);
    qWarning() << "QVLSystemTrayIcon::messageClicked called";
    qWarning().noquote() << notification.info;
}

void QVLMacSystemTrayIcon::UseCentre(std::unique_ptr<INotificationCentre> centre)
{
    // The delegate holds a reference to the old centre, so it goes first. A new one is built only
    // if a handler is already known; otherwise that is left to Initialize.
    delegateSlot().reset();
    centreSlot() = std::move(centre);
    if (centreSlot() && handlerSlot())
        delegateSlot() = std::make_unique<VLNSStatusItem>(*centreSlot(), handlerSlot());
}

INotificationCentre& QVLMacSystemTrayIcon::Centre()
{
    if (!centreSlot())
        centreSlot() = PlatformNotificationCentre();
    return *centreSlot();
}

QVLMacSystemTrayIcon* QVLMacSystemTrayIcon::Initialize(PlatformNotificationCallback* handler)
{
    static QVLMacSystemTrayIcon instance;
    // The first non-null handler stays; a later call with another one can at most rebuild a
    // missing delegate.
    if (!handlerSlot())
        handlerSlot() = handler;
    if (!delegateSlot())
        delegateSlot() = std::make_unique<VLNSStatusItem>(Centre(), handlerSlot());
    return &instance;
}

bool QVLMacSystemTrayIcon::ShowMessage(const QString& title, const QString& text, const QString& info)
{
    TrayNotification notification{0, title, text, info};
    const bool delivered = Centre().Deliver(notification);
    qWarning() << "QVLSystemTrayIcon::ShowMessage called";
    qWarning().noquote() << info;
    return delivered;
}

QStringList QVLMacSystemTrayIcon::ClearAll()
{
    QStringList infos;
    // The infos are read before RemoveAllDelivered, because they come from the very list that call
    // empties.
    for (const TrayNotification& n : Centre().Delivered()) {
        infos.append(n.info);
        qWarning().noquote() << "QVLMacSystemTrayIcon::ClearAll() called with pending notification : " + n.info;
    }
    Centre().RemoveAllDelivered();
    qWarning() << "QVLMacSystemTrayIcon::ClearAll() called to removeAllDeliveredNotifications";
    return infos;
}

PlatformUserNotification* PlatformUserNotification::instance()
{
    static PlatformUserNotification notification;
    if (!notification.m_initialized) {
        QVLMacSystemTrayIcon::Initialize(&notification);
        notification.m_initialized = true;
    }
    return &notification;
}

void PlatformUserNotification::ShowMessage(QSystemTrayIcon& trayIcon, const QString& title, const QString& text,
                                           const QString& info, QSystemTrayIcon::MessageIcon)
{
    if (!QVLMacSystemTrayIcon::ShowMessage(title, text, info))
        instance()->showOnTrayIcon(trayIcon, title, text, info);
}

void PlatformUserNotification::showOnTrayIcon(QSystemTrayIcon& trayIcon, const QString& title, const QString& text,
                                              const QString& info)
{
    // Connected once per icon: a second connection to the same icon would emit NotificationClicked
    // twice for one click.
    if (m_fallbackIcon != &trayIcon) {
        if (m_fallbackIcon)
            disconnect(m_fallbackIcon, nullptr, this, nullptr);
        m_fallbackIcon = &trayIcon;
        connect(&trayIcon, &QSystemTrayIcon::messageClicked, this, [this] {
            QString info = m_fallbackInfo;
            NotificationClickedCallback(info);
        });
    }
    // messageClicked carries no data, so the info is kept here and a click reports that of the
    // latest message: after "a" and then "b" it gives "b".
    m_fallbackInfo = info;
    trayIcon.showMessage(title, text, QSystemTrayIcon::NoIcon);
}

QStringList PlatformUserNotification::ClearAll() { return QVLMacSystemTrayIcon::ClearAll(); }

void PlatformUserNotification::NotificationClickedCallback(QString& info) { emit NotificationClicked(info); }
