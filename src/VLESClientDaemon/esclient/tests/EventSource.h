#pragma once
// Test support: the application object whose configuration the daemon's classes read,
// and owned copies of file events made through a real client on the stand-in port
// (which is made the process-wide port, so the code under test creates its clients on
// it and reads its clock).
#include "vlesclientd/EndpointSecurity/Client.h"
#include "vlesclientd/EndpointSecurity/Message.h"

#include "endpointsecurity/StandInPort.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/Application.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace EsTest {

namespace ES = VELTRA::EndpointSecurity;
using VELTRA::ESPort::StandInPort;

class EventSource {
public:
    EventSource()
    {
        VELTRA::ESPort::SetPlatformEndpointSecurityPort(port);
        client = std::make_unique<ES::Client>(port);
        handle = client->RegisterMessageHandlerCallback(
            [this](std::shared_ptr<ES::Message> message) { last = message->Clone(); });
        client->SubscribeEvents({ES::EventTypes::AuthOpen, ES::EventTypes::NotifyClose});
    }
    ~EventSource() { VELTRA::ESPort::SetPlatformEndpointSecurityPort(nullptr); }

    // An open authorisation of `path` (of `size` bytes) by a process of user `uid`.
    std::shared_ptr<ES::Message> Open(const std::string& path, mode_t mode = S_IFREG | 0644, uint32_t uid = 501,
                                      off_t size = 100)
    {
        auto message = port->AuthOpen(path, StandInPort::MakeProcess(Other, uid), mode);
        message.event.open.file->stat.st_size = size;
        message.event.open.file->stat.st_ino = inode;
        return Take(std::move(message));
    }
    std::shared_ptr<ES::Message> Close(const std::string& path, bool modified = true, uint32_t uid = 501,
                                       off_t size = 100)
    {
        auto message = port->NotifyClose(path, StandInPort::MakeProcess(Other, uid), modified);
        message.event.close.target->stat.st_size = size;
        message.event.close.target->stat.st_ino = inode;
        return Take(std::move(message));
    }
    // The answer the platform got for a message (none yet: nothing).
    std::optional<StandInPort::Answer> AnswerOf(const std::shared_ptr<ES::Message>& message) const
    {
        return port->AnswerFor(message->PlainMessage()->id);
    }

    static constexpr int32_t Other = 4242; // a process id that is not the test's
    ino_t inode = 0;                       // of the files of the next events (0: none reported)

    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();
    std::unique_ptr<ES::Client> client;

private:
    std::shared_ptr<ES::Message> Take(VELTRA::ESPort::PlatformMessage message)
    {
        last.reset();
        port->Deliver(std::move(message));
        return last;
    }

    std::shared_ptr<void> handle;
    std::shared_ptr<ES::Message> last;
};

} // namespace EsTest
