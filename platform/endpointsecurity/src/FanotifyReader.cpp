// The event reader of a fanotify client. It runs with marks in force, so it opens no file
// that could lie under one (only procfs, never marked) and does not log (a log channel
// may open its file); what it has to say goes to the delivery thread.
#include "FanotifyClient.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace VELTRA {
namespace ESPort {

namespace {

struct TypeBit {
    uint32_t eventType;
    uint64_t bit;
};
constexpr TypeBit EventBits[] = {{EventType::AuthOpen, FAN_OPEN_PERM},
                                 {EventType::NotifyOpen, FAN_OPEN},
                                 {EventType::NotifyClose, FAN_CLOSE_WRITE},
                                 {EventType::NotifyWrite, FAN_MODIFY}};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void FanotifyClient::ReadLoop()
{
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), EventThreadNice) != 0)
        m_queue->Log(Poco::Message::PRIO_WARNING,
                     std::string("Could not raise the priority of a file event reader: ") + std::strerror(errno));
    ListenerCache listeners;
    // Each event wakes one reader, not all of them: the readers wait in epoll instances of
    // their own, each watching the group exclusively. Without epoll they all poll.
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event watchEvents {};
    watchEvents.events = EPOLLIN | EPOLLEXCLUSIVE;
    watchEvents.data.fd = m_fd;
    struct epoll_event watchWake {};
    watchWake.events = EPOLLIN;
    watchWake.data.fd = m_wakeFd;
    const bool exclusive = epoll >= 0 && ::epoll_ctl(epoll, EPOLL_CTL_ADD, m_fd, &watchEvents) == 0 &&
                           ::epoll_ctl(epoll, EPOLL_CTL_ADD, m_wakeFd, &watchWake) == 0;
    while (!m_stop) {
        // The wake-up descriptor is only written when the client ends.
        bool events = false;
        if (exclusive) {
            struct epoll_event ready[2];
            const int count = ::epoll_wait(epoll, ready, 2, MillisecondsToNextDeadline());
            for (int i = 0; i < count; ++i)
                events = events || ready[i].data.fd == m_fd;
        } else {
            struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            events = ::poll(fds, 2, MillisecondsToNextDeadline()) > 0 && (fds[0].revents & POLLIN);
        }
        if (m_stop)
            break;
        if (events)
            ReadEvents(listeners);
        AnswerExpired();
    }
    if (epoll >= 0)
        ::close(epoll);
}

void FanotifyClient::ReadEvents(ListenerCache& listeners)
{
    // Events carry no information records here, so each one is the metadata alone.
    alignas(struct fanotify_event_metadata) char buffer[EventsPerRead * sizeof(struct fanotify_event_metadata)];
    while (!m_stop) {
        ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno != EAGAIN && errno != EINTR)
                m_queue->Log(Poco::Message::PRIO_ERROR,
                             std::string("Could not read file events: ") + std::strerror(errno));
            return;
        }
        if (got == 0)
            return;
        for (auto* event = reinterpret_cast<struct fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, got);
             event = FAN_EVENT_NEXT(event, got)) {
            if (event->mask & FAN_Q_OVERFLOW) {
                m_queue->Log(Poco::Message::PRIO_WARNING, "File event queue overflow: notifications were lost");
                continue;
            }
            if (event->fd < 0)
                continue;
            if (event->vers != FANOTIFY_METADATA_VERSION) {
                if (event->mask & FAN_OPEN_PERM)
                    WriteAnswer(event->fd, true);
                else
                    ::close(event->fd);
                continue;
            }
            HandleEvent(*event, listeners);
        }
        // A read that did not fill the buffer took every event queued: the next one wakes a
        // reader again (the wait is level-triggered), which spares the read that would only
        // find the queue empty.
        if (static_cast<size_t>(got) < sizeof buffer)
            return;
    }
}

bool FanotifyClient::IsMutedExecutable(const std::string& executable) const
{
    for (const auto& prefix : m_settings.mutedExecutables)
        if (!prefix.empty() && StartsWith(executable, prefix))
            return true;
    return false;
}

bool FanotifyClient::StartedByRoot(const ProcessInfo& process)
{
    return AuditTokenToRuid(process.auditToken) == 0 && AuditTokenToEuid(process.auditToken) == 0;
}

bool FanotifyClient::IsMuted(const ProcessInfo& process)
{
    // Muted executables were let through before the process facts were read. A process
    // muted by its token is muted whoever runs it (it was named one by one); a program
    // muted by its path only as root runs it.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mutes.CoversProcess(process.auditToken) ||
           (StartedByRoot(process) && m_mutes.CoversProgram(process.executable ? process.executable->path : ""));
}

void FanotifyClient::HandleEvent(const struct fanotify_event_metadata& event, ListenerCache& listeners)
{
    const bool permission = (event.mask & FAN_OPEN_PERM) != 0;
    bool handedOn = false;
    // Whatever happens, the descriptor is closed and a permission event answered (allow),
    // unless it became an open authorisation or a kept file that somebody else ends.
    auto finish = [&] {
        if (handedOn)
            return;
        if (permission)
            WriteAnswer(event.fd, true);
        else
            ::close(event.fd);
    };
    try {
        // The daemon's own threads are never held by its own marks.
        if (event.pid == m_ownPid)
            return finish();
        // The event's time is taken before the file's state is read: a state read after a
        // time belongs to that time or a later one.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t machTime = MonotonicNanoseconds();
        // An empty file holds nothing to scan, whoever opens it and wherever it lies, so
        // its open is let through before the program or the path is read: a file being
        // created is opened empty, once for every file written. Its answer is not left to
        // the kernel: most empty files are written at once, which drops the kernel's mask
        // again, so remembering them would cost more than it saves and fill the remembered
        // answers with files already changed.
        struct stat state {};
        const bool stated = permission && m_settings.allowEmptyFiles && ::fstat(event.fd, &state) == 0;
        if (stated && S_ISREG(state.st_mode) && state.st_size == 0)
            return finish();
        // Programs never held (the scan server) go next, before the path is read: each scan
        // brings opens of theirs, and every event waits for a reader. Only as root runs
        // them: the same program started by an ordinary user is held like any of his.
        const ExecutableName executable = m_processes.Executable(event.pid);
        std::optional<ProcessInfo> facts;
        if (IsMutedExecutable(executable.path)) {
            facts = m_processes.Facts(event.pid, &executable);
            if (StartedByRoot(*facts))
                return finish();
        }
        uint64_t mask;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            mask = m_mask;
        }
        const uint64_t wanted = event.mask & mask;
        if (wanted == 0)
            return finish();
        const FileInfo file = m_processes.Descriptor(event.fd, stated ? &state : nullptr);
        if (std::none_of(m_marks.begin(), m_marks.end(),
                         [&](const Mark& mark) { return PathIsUnder(file.path, mark.path); }))
            return finish();
        ProcessInfo process = facts ? std::move(*facts) : m_processes.Facts(event.pid, &executable);
        m_table.Apply(process);
        // A file-event client of the system's (another protection's listener, whose own
        // opens must not wait for ours) holds its group as root: any user may hold a group
        // that only watches, which makes him no such client.
        process.isEsClient =
            StartedByRoot(process) && listeners.IsListener(event.pid, AuditTokenToPidVersion(process.auditToken));
        if (IsMuted(process))
            return finish();

        const uint64_t deadline = machTime + uint64_t(m_settings.answerDeadlineMilliseconds) * 1000000ull;
        for (const TypeBit& type : EventBits) {
            if (!(wanted & type.bit))
                continue;
            auto message = std::make_unique<PlatformMessage>();
            message->version = 2;
            message->time = now;
            message->machTime = machTime;
            message->deadline = deadline;
            message->process = process;
            message->eventType = type.eventType;
            message->actionType = type.eventType == EventType::AuthOpen ? ActionType::Auth : ActionType::Notify;
            switch (type.eventType) {
            case EventType::AuthOpen:
            case EventType::NotifyOpen:
                message->event.open.file = file;
                message->event.open.fflag = OpenFlag::Read; // the opener's mode is not reported
                break;
            case EventType::NotifyClose:
                message->event.close.target = file;
                message->event.close.modified = true; // only closes after writing are reported
                break;
            default: message->event.write.target = file; break;
            }
            bool tooMany = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (type.eventType == EventType::AuthOpen && m_open.size() >= m_settings.maxOpenAuthorisations) {
                    tooMany = true;
                } else {
                    message->id = ++m_nextId;
                    message->seqNum = message->id;
                    const EventFile kept{event.fd, deadline, file.stat, now, m_generation};
                    if (type.eventType == EventType::AuthOpen) {
                        m_open[message->id] = {kept, file.path};
                        handedOn = true;
                    } else if (type.eventType == EventType::NotifyClose && !handedOn &&
                               m_kept.size() < MaxKeptFiles) {
                        // A clean scan of the written file may still have the kernel
                        // answer its next opens (ReleaseClosedFile).
                        m_kept[message->id] = kept;
                        handedOn = true;
                    }
                }
                if (tooMany && !m_tooManyLogged) {
                    m_tooManyLogged = true;
                    m_queue->Log(Poco::Message::PRIO_WARNING,
                                 "Too many open authorisations; further opens are allowed unscanned");
                }
            }
            if (tooMany)
                continue;
            DeliveryQueue::Item item;
            item.message = std::move(message);
            m_queue->Push(std::move(item));
        }
        if (!handedOn) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_open.size() < m_settings.maxOpenAuthorisations / 2)
                m_tooManyLogged = false;
        }
    } catch (...) {
    }
    finish();
}

void FanotifyClient::AnswerExpired()
{
    const uint64_t now = MonotonicNanoseconds();
    std::vector<std::string> expired;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_open.empty() && m_open.begin()->second.deadline <= now) {
            WriteAnswer(m_open.begin()->second.fd, true);
            expired.push_back(m_open.begin()->second.path);
            m_open.erase(m_open.begin());
        }
        // A kept file nobody released by its deadline is only closed.
        while (!m_kept.empty() && m_kept.begin()->second.deadline <= now) {
            ::close(m_kept.begin()->second.fd);
            m_kept.erase(m_kept.begin());
        }
    }
    for (const auto& path : expired)
        m_queue->Log(Poco::Message::PRIO_WARNING,
                     "Open authorisation of " + path + " not answered within " +
                         std::to_string(m_settings.answerDeadlineMilliseconds) + " ms; allowed");
}

int FanotifyClient::MillisecondsToNextDeadline()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open.empty() && m_kept.empty())
        return -1;
    uint64_t deadline = UINT64_MAX;
    if (!m_open.empty())
        deadline = m_open.begin()->second.deadline;
    if (!m_kept.empty())
        deadline = std::min(deadline, m_kept.begin()->second.deadline);
    const uint64_t now = MonotonicNanoseconds();
    if (deadline <= now)
        return 0;
    const uint64_t milliseconds = (deadline - now + 999999) / 1000000;
    return static_cast<int>(std::min<uint64_t>(milliseconds, INT_MAX));
}

} // namespace ESPort
} // namespace VELTRA
