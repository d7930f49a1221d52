#pragma once
// One file event on its way to a verdict, answered exactly once: by the scan task with the
// verdict, by the deadline monitor, by the event queue, or at the latest when the last
// owner lets go of it (allow, not remembered). Whoever comes first decides; later answers
// are dropped. Always held through std::shared_ptr.
#include "vlesclientd/EndpointSecurity/Message.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Veltra {
namespace EndpointSecurityClient {

class MessageWrapper {
public:
    explicit MessageWrapper(std::shared_ptr<VELTRA::EndpointSecurity::Message> message);
    ~MessageWrapper(); // AllowOpen(true, false)
    MessageWrapper(const MessageWrapper&) = delete;
    MessageWrapper& operator=(const MessageWrapper&) = delete;

    // The file of the event: the opened file of an open authorisation, the closed file of
    // a close notification; empty for anything else.
    std::string GetFileName() const;
    // The real user id of the process behind the event; 0 without a message.
    uint32_t GetUserID() const;

    const std::string& FileName() const { return m_fileName; }
    uint32_t UserID() const { return m_userId; }
    std::shared_ptr<VELTRA::EndpointSecurity::Message> Message() const { return m_message; }
    // The stat record delivered with the event for the same file as GetFileName();
    // all zero otherwise. The file system is not asked.
    struct stat FileStat() const;

    bool IsAuthenticationRequest() const;
    // A new read-only descriptor of the event's file for the caller to close, while the
    // event is not answered yet; -1 otherwise or when the platform has none at hand.
    int DuplicateFile() const;
    bool IsAuthorized() const { return m_answered.load(); }
    // Answers once; an open authorisation gets the answer, a close notification ends with
    // it (an allow to remember has the platform let the file's next opens through until it
    // changes), any other event only counts as answered from then on.
    void AllowOpen(bool allow, bool cache);

private:
    std::atomic<bool> m_answered{false};
    std::string m_fileName;
    uint32_t m_userId = 0;
    std::shared_ptr<VELTRA::EndpointSecurity::Message> m_message;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
