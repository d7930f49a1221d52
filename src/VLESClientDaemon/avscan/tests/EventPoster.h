#pragma once
// Test support: file events handed to the scan queues as the event queue hands them on
// (made through a real client on the stand-in port, which becomes the process-wide
// port), and a record of the detections the scans announce.
#include "vlesclientd/EndpointSecurityClient/MessageWrapper.h"
#include "vlesclientd/Notification/AVScanAuthenticationEvent.h"
#include "vlesclientd/Notification/AVScanInfected.h"
#include "vlesclientd/Notification/AVScanNotifyEvent.h"
#include "vlesclientd/Notification/Observer.h"

#include "vlesclientd/EndpointSecurity/Client.h"

#include "endpointsecurity/StandInPort.h"

#include <Poco/NotificationCenter.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace AVScanTest {

namespace ES = VELTRA::EndpointSecurity;
using VELTRA::ESPort::StandInPort;
using Veltra::EndpointSecurityClient::MessageWrapper;

class EventPoster {
public:
    EventPoster()
    {
        VELTRA::ESPort::SetPlatformEndpointSecurityPort(port);
        client = std::make_unique<ES::Client>(port);
        m_handle = client->RegisterMessageHandlerCallback([this](std::shared_ptr<ES::Message> m) { m_last = m->Clone(); });
        client->SubscribeEvents({ES::EventTypes::AuthOpen, ES::EventTypes::NotifyClose});
        Poco::NotificationCenter::defaultCenter().addObserver(Observer(*this, &EventPoster::OnInfected));
    }
    ~EventPoster()
    {
        Poco::NotificationCenter::defaultCenter().removeObserver(Observer(*this, &EventPoster::OnInfected));
        VELTRA::ESPort::SetPlatformEndpointSecurityPort(nullptr);
    }

    // An open (or a close) of `path` by a process of user 501; the platform's id of it.
    // `inode`: the file's inode number (0: none reported), all else of its state fixed.
    uint64_t Post(const std::string& path, bool open = true, std::shared_ptr<MessageWrapper>* keep = nullptr,
                  ino_t inode = 0)
    {
        const auto process = StandInPort::MakeProcess(4242, 501);
        auto message = open ? port->AuthOpen(path, process) : port->NotifyClose(path, process, true);
        auto& file = open ? message.event.open.file : message.event.close.target;
        file->stat.st_ino = inode;
        file->stat.st_size = 100;
        file->stat.st_ctim = {1600000000, 0};
        port->Deliver(std::move(message));
        auto wrapper = std::make_shared<MessageWrapper>(m_last);
        if (keep)
            *keep = wrapper;
        auto& center = Poco::NotificationCenter::defaultCenter();
        if (open)
            center.postNotification(new Veltra::Notification::AVScanAuthenticationEvent(wrapper));
        else
            center.postNotification(new Veltra::Notification::AVScanNotifyEvent(wrapper));
        return port->LastMessageId();
    }

    // The detections, each "file|answer|user"; waits (bounded) for `count` of them.
    std::vector<std::string> Infected(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_infected.size() >= count; });
        return m_infected;
    }

    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();
    std::unique_ptr<ES::Client> client;

private:
    using Observer = Veltra::Notification::Observer<EventPoster, Veltra::Notification::AVScanInfected>;
    void OnInfected(const Poco::AutoPtr<Veltra::Notification::AVScanInfected>& n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_infected.push_back(n->FileName() + "|" + n->Response() + "|" + std::to_string(n->UserID()));
        m_changed.notify_all();
    }

    std::shared_ptr<void> m_handle;
    std::shared_ptr<ES::Message> m_last;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_infected;
};

} // namespace AVScanTest
