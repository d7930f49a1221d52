#include "vlesclientd/EndpointSecurityClient/MessageWrapper.h"

#include "vlesclientd/EndpointSecurity/Messages.h"

#include <optional>

namespace Veltra {
namespace EndpointSecurityClient {

namespace ES = VELTRA::EndpointSecurity;

namespace {

// The file the event is about, as the platform delivered it; none for other events.
std::optional<ES::File> EventFile(const std::shared_ptr<ES::Message>& message)
{
    if (!message)
        return std::nullopt;
    try {
        switch (message->EventType()) {
        case ES::EventTypes::AuthOpen:
            if (auto open = std::dynamic_pointer_cast<ES::Messages::AuthOpen>(message))
                return open->Event().File();
            break;
        case ES::EventTypes::NotifyClose:
            if (auto close = std::dynamic_pointer_cast<ES::Messages::NotifyClose>(message))
                return close->Event().Target();
            break;
        default: break;
        }
    } catch (const std::exception&) {
        // A message without its event names no file.
    }
    return std::nullopt;
}

} // namespace

MessageWrapper::MessageWrapper(std::shared_ptr<ES::Message> message) : m_message(std::move(message))
{
    m_fileName = GetFileName();
    m_userId = GetUserID();
}

MessageWrapper::~MessageWrapper()
{
    AllowOpen(true, false);
}

std::string MessageWrapper::GetFileName() const
{
    const auto file = EventFile(m_message);
    return file ? file->Path() : std::string();
}

uint32_t MessageWrapper::GetUserID() const
{
    if (!m_message)
        return 0;
    try {
        return m_message->Process().RealUserId();
    } catch (const std::exception&) {
        return 0;
    }
}

struct stat MessageWrapper::FileStat() const
{
    const auto file = EventFile(m_message);
    struct stat none {};
    return file ? file->Stat() : none;
}

bool MessageWrapper::IsAuthenticationRequest() const
{
    try {
        return m_message && m_message->ActionType() == ES::ActionTypes::Authorization;
    } catch (const std::exception&) {
        return false;
    }
}

int MessageWrapper::DuplicateFile() const
{
    if (!m_message || m_answered.load())
        return -1;
    try {
        return m_message->DuplicateFile();
    } catch (const std::exception&) {
        return -1;
    }
}

void MessageWrapper::AllowOpen(bool allow, bool cache)
{
    if (!m_message)
        return;
    if (m_answered.exchange(true))
        return;
    try {
        switch (m_message->EventType()) {
        case ES::EventTypes::AuthOpen:
            if (auto open = std::dynamic_pointer_cast<ES::Messages::AuthOpen>(m_message))
                open->Authorize(allow, cache);
            break;
        case ES::EventTypes::NotifyClose:
            // A written file found clean: its next opens need no scan while it stays so.
            if (auto close = std::dynamic_pointer_cast<ES::Messages::NotifyClose>(m_message))
                close->Release(allow && cache);
            break;
        default: break;
        }
    } catch (const std::exception&) {
        // The platform refused the answer (its client ended, or an unknown result): the
        // platform answers what its ended client left open itself.
    }
}

} // namespace EndpointSecurityClient
} // namespace Veltra
