#include "FanotifyClient.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VELTRA {
namespace ESPort {

namespace {

// The fanotify event of each event type the port supports; 0 for the others.
uint64_t FanotifyBits(uint32_t eventType)
{
    switch (eventType) {
    case EventType::AuthOpen: return FAN_OPEN_PERM;
    case EventType::NotifyOpen: return FAN_OPEN;
    case EventType::NotifyClose: return FAN_CLOSE_WRITE;
    case EventType::NotifyWrite: return FAN_MODIFY;
    default: return 0;
    }
}

constexpr uint32_t SupportedTypes[] = {EventType::AuthOpen, EventType::NotifyOpen, EventType::NotifyClose,
                                       EventType::NotifyWrite};

// Translates event types; false when one has no fanotify counterpart.
bool BitsOf(const std::vector<uint32_t>& eventTypes, uint64_t& bits)
{
    bits = 0;
    for (uint32_t type : eventTypes) {
        const uint64_t bit = FanotifyBits(type);
        if (bit == 0)
            return false;
        bits |= bit;
    }
    return true;
}

std::map<int, std::string> MountPaths(const std::vector<FanotifyClient::Mark>& marks)
{
    std::map<int, std::string> paths;
    for (const auto& mark : marks)
        paths.emplace(mark.mountId, mark.path);
    return paths;
}

} // namespace

FanotifyClient::FanotifyClient(const FanotifySettings& settings, MessageHandler handler, int fanotifyFd, int wakeFd,
                               std::vector<Mark> marks, CodeSigningTable table)
    : m_settings(settings)
    , m_handler(std::move(handler))
    , m_fd(fanotifyFd)
    , m_wakeFd(wakeFd)
    , m_marks(std::move(marks))
    , m_table(std::move(table))
    , m_ownPid(::getpid())
    , m_logger(Poco::Logger::get("endpointsecurity.FanotifyClient"))
    , m_remembered(fanotifyFd, MountPaths(m_marks), settings.maxRememberedAnswers)
    , m_queue(std::make_shared<DeliveryQueue>())
{
}

FanotifyClient::~FanotifyClient()
{
    Delete();
    if (m_delivery.joinable()) {
        // The client may end on its own delivery thread (its last owner was a
        // delivery); that thread then finishes on the shared queue alone.
        if (m_delivery.get_id() == std::this_thread::get_id())
            m_delivery.detach();
        else
            m_delivery.join();
    }
    ::close(m_wakeFd);
}

void FanotifyClient::StartThreads()
{
    if (!m_readers.empty())
        return;
    for (size_t i = 0; i < ReaderThreads; ++i)
        m_readers.emplace_back([this] { ReadLoop(); });
    m_delivery = std::thread(&FanotifyClient::DeliveryLoop, m_queue, weak_from_this());
}

uint32_t FanotifyClient::ChangeMarks(uint64_t add, uint64_t remove)
{
    std::vector<std::string> failed;
    size_t marked = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_deleted)
            return ReturnCode::Error;
        if (add)
            StartThreads();
        for (const Mark& mark : m_marks) {
            bool ok = true;
            if (add)
                ok = ::fanotify_mark(m_fd, FAN_MARK_ADD | FAN_MARK_MOUNT, add, AT_FDCWD, mark.path.c_str()) == 0;
            if (ok && remove)
                ok = ::fanotify_mark(m_fd, FAN_MARK_REMOVE | FAN_MARK_MOUNT, remove, AT_FDCWD, mark.path.c_str()) == 0 ||
                     errno == ENOENT;
            if (ok)
                ++marked;
            else
                failed.push_back(mark.path + ": " + std::strerror(errno));
        }
        if (marked > 0)
            m_mask = (m_mask | add) & ~remove;
    }
    for (const auto& failure : failed)
        m_logger.error("Could not mark the mount of %s", failure);
    return marked > 0 ? ReturnCode::Success : ReturnCode::Error;
}

uint32_t FanotifyClient::Subscribe(const std::vector<uint32_t>& eventTypes)
{
    uint64_t bits = 0;
    if (!BitsOf(eventTypes, bits))
        return ReturnCode::Error;
    return ChangeMarks(bits, 0);
}

uint32_t FanotifyClient::Unsubscribe(const std::vector<uint32_t>& eventTypes)
{
    uint64_t bits = 0;
    if (!BitsOf(eventTypes, bits))
        return ReturnCode::Error;
    return ChangeMarks(0, bits);
}

uint32_t FanotifyClient::UnsubscribeAll()
{
    uint64_t mask;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_deleted)
            return ReturnCode::Error;
        mask = m_mask;
    }
    return mask == 0 ? ReturnCode::Success : ChangeMarks(0, mask);
}

uint32_t FanotifyClient::Subscriptions(std::vector<uint32_t>& eventTypes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    eventTypes.clear();
    for (uint32_t type : SupportedTypes)
        if (m_mask & FanotifyBits(type))
            eventTypes.push_back(type);
    return ReturnCode::Success;
}

uint32_t FanotifyClient::MuteProcess(const AuditToken& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.MuteProcess(token);
}

uint32_t FanotifyClient::UnmuteProcess(const AuditToken& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.UnmuteProcess(token);
}

uint32_t FanotifyClient::MutedProcesses(std::vector<AuditToken>& tokens)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    tokens = m_mutes.Processes();
    return ReturnCode::Success;
}

uint32_t FanotifyClient::MutePathPrefix(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.MutePathPrefix(path);
}

uint32_t FanotifyClient::MutePathLiteral(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.MutePathLiteral(path);
}

uint32_t FanotifyClient::UnmuteAllPaths()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    m_mutes.UnmuteAllPaths();
    return ReturnCode::Success;
}

uint32_t FanotifyClient::ClearCache()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ClearCacheResult::Internal;
    ++m_generation; // answers to events from before the clear are no longer remembered
    return m_remembered.ForgetAll() ? ClearCacheResult::Success : ClearCacheResult::Internal;
}

bool FanotifyClient::WriteAnswer(int eventFd, bool allow)
{
    struct fanotify_response response {};
    response.fd = eventFd;
    response.response = allow ? FAN_ALLOW : FAN_DENY;
    const bool written = ::write(m_fd, &response, sizeof response) == static_cast<ssize_t>(sizeof response);
    ::close(eventFd);
    return written;
}

uint32_t FanotifyClient::Respond(const PlatformMessage& message, bool allow, bool cache)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return RespondResult::NotFound;
    if (message.actionType != ActionType::Auth || message.eventType != EventType::AuthOpen)
        return RespondResult::EventType;
    auto it = m_open.find(message.id);
    if (it == m_open.end()) {
        // Every id up to the last one given was an authorisation already answered
        // (by the caller, at its deadline or when too many were open).
        return message.id != 0 && message.id <= m_nextId ? RespondResult::DuplicateResponse : RespondResult::NotFound;
    }
    const OpenAuthorisation open = it->second;
    m_open.erase(it);
    // Only allows are remembered: an ignore mask lets the open through, so it can never
    // stand for a deny.
    if (allow && cache)
        RememberAllowed(open);
    return WriteAnswer(open.fd, allow) ? RespondResult::Success : RespondResult::Internal;
}

void FanotifyClient::RememberAllowed(const EventFile& file)
{
    if (file.generation == m_generation)
        m_remembered.Remember(file.fd, file.state, file.readAfter);
}

uint32_t FanotifyClient::ReleaseClosedFile(const PlatformMessage& message, bool rememberAllowed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return RespondResult::NotFound;
    if (message.actionType != ActionType::Notify || message.eventType != EventType::NotifyClose)
        return RespondResult::EventType;
    auto it = m_kept.find(message.id);
    if (it == m_kept.end())
        return RespondResult::NotFound;
    const EventFile file = it->second;
    m_kept.erase(it);
    if (rememberAllowed)
        RememberAllowed(file);
    ::close(file.fd);
    return RespondResult::Success;
}

int FanotifyClient::DuplicateEventFile(const PlatformMessage& message)
{
    // Under the lock: an answer or a deadline closes the event's descriptor, and its
    // number may then name another file at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return -1;
    int fd = -1;
    if (message.eventType == EventType::AuthOpen) {
        if (auto it = m_open.find(message.id); it != m_open.end())
            fd = it->second.fd;
    } else if (message.eventType == EventType::NotifyClose) {
        if (auto it = m_kept.find(message.id); it != m_kept.end())
            fd = it->second.fd;
    }
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

uint32_t FanotifyClient::RespondAuthResult(const PlatformMessage& message, uint32_t authResult, bool cache)
{
    if (authResult != AuthResult::Allow && authResult != AuthResult::Deny)
        return RespondResult::InvalidArgument;
    return Respond(message, authResult == AuthResult::Allow, cache);
}

uint32_t FanotifyClient::RespondFlagsResult(const PlatformMessage& message, uint32_t authorizedFlags, bool cache)
{
    // The kernel does not tell how the file is being opened, so only a grant of both
    // reading and writing allows it.
    const uint32_t both = OpenFlag::Read | OpenFlag::Write;
    return Respond(message, (authorizedFlags & both) == both, cache);
}

uint32_t FanotifyClient::Delete()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_deleted)
            return ReturnCode::Error;
        m_deleted = true;
    }
    m_stop = true;
    // The counter is never read back, so it keeps waking every reader until all have ended.
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0) {
        // An eventfd write fails only when its counter is full, which wakes the readers too.
    }
    for (auto& reader : m_readers)
        reader.join();
    m_queue->Stop();
    if (m_delivery.joinable() && m_delivery.get_id() != std::this_thread::get_id())
        m_delivery.join();
    size_t allowed = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The marks go first and what is still queued is allowed: closing our descriptor
        // ends the group only when no forked child holds a copy of it.
        for (const Mark& mark : m_marks)
            ::fanotify_mark(m_fd, FAN_MARK_REMOVE | FAN_MARK_MOUNT, m_mask, AT_FDCWD, mark.path.c_str());
        m_mask = 0;
        allowed = AllowQueuedEvents();
        for (const auto& entry : m_open)
            WriteAnswer(entry.second.fd, true);
        allowed += m_open.size();
        m_open.clear();
        for (const auto& entry : m_kept)
            ::close(entry.second.fd);
        m_kept.clear();
        ::close(m_fd);
    }
    if (allowed > 0)
        m_logger.information("Allowed %z open authorisations left unanswered when the client ended", allowed);
    return ReturnCode::Success;
}

size_t FanotifyClient::AllowQueuedEvents()
{
    std::vector<char> storage(16 * 1024); // new[] aligns it for the event records
    char* buffer = storage.data();
    size_t allowed = 0;
    while (true) {
        ssize_t got = ::read(m_fd, buffer, storage.size());
        if (got <= 0)
            return allowed;
        for (auto* event = reinterpret_cast<struct fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, got);
             event = FAN_EVENT_NEXT(event, got)) {
            if (event->fd < 0)
                continue;
            if (event->mask & FAN_OPEN_PERM) {
                WriteAnswer(event->fd, true);
                ++allowed;
            } else {
                ::close(event->fd);
            }
        }
    }
}

void FanotifyClient::DeliveryLoop(std::shared_ptr<DeliveryQueue> queue, std::weak_ptr<FanotifyClient> client)
{
    // Failing leaves the thread at the process's priority; the reader reports the cause.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), EventThreadNice);
    DeliveryQueue::Item item;
    while (queue->Pop(item)) {
        if (auto self = client.lock())
            self->Deliver(item);
        // `self` may have been the last owner: from here on only the queue is used.
        item = DeliveryQueue::Item();
    }
}

void FanotifyClient::Deliver(DeliveryQueue::Item& item)
{
    if (!item.message) {
        m_logger.log(Poco::Message(m_logger.name(), item.text, item.priority));
        return;
    }
    try {
        m_handler(shared_from_this(), item.message.get());
    } catch (const std::exception& e) {
        m_logger.error("A file event handler failed: %s", std::string(e.what()));
    } catch (...) {
        m_logger.error("A file event handler failed");
    }
}

} // namespace ESPort
} // namespace VELTRA
