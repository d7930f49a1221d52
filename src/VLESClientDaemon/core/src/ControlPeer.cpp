#include "vlesclientd/ControlPeer.h"

#include "vlesclientd/Notification/ControlPeerChanged.h"

#include <Poco/NotificationCenter.h>

namespace Veltra {

ControlPeer& ControlPeer::Instance()
{
    static ControlPeer peer;
    return peer;
}

void ControlPeer::Connected(const VELTRA::ESPort::AuditToken& peer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_peer == peer)
            return;
        m_peer = peer;
    }
    Post();
}

void ControlPeer::Disconnected(const VELTRA::ESPort::AuditToken& peer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_peer != peer)
            return;
        m_peer.reset();
    }
    Post();
}

std::optional<VELTRA::ESPort::AuditToken> ControlPeer::Current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peer;
}

void ControlPeer::Post()
{
    // Observers read the current peer themselves: notifications of two changes close
    // together may reach them in either order, the state they read is the latest.
    Poco::NotificationCenter::defaultCenter().postNotification(new Notification::ControlPeerChanged);
}

} // namespace Veltra
