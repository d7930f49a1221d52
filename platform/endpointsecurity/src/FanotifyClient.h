#pragma once
// One fanotify group with its marks, its event readers and its delivery thread
// (see FanotifyPort.h for the mapping onto the interface).
#include "DeliveryQueue.h"
#include "ProcFacts.h"
#include "RememberedAnswers.h"
#include "endpointsecurity/CodeSigningTable.h"
#include "endpointsecurity/FanotifyPort.h"
#include "endpointsecurity/MuteList.h"

#include <Poco/Logger.h>

#include <sys/fanotify.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace VELTRA {
namespace ESPort {

class FanotifyClient : public IClient, public std::enable_shared_from_this<FanotifyClient> {
public:
    // The priority (nice value) of the event readers and the delivery thread: every open
    // under a mark waits for them, so on a busy machine they must not wait long for a
    // processor themselves.
    static constexpr int EventThreadNice = -10;
    // Event readers working the one queue side by side: each event costs several reads of
    // procfs, which one thread alone cannot keep up with when many processes open files.
    static constexpr size_t ReaderThreads = 4;
    // Events taken per read: few, so that the events waiting spread over the readers.
    static constexpr size_t EventsPerRead = 4;
    // Files of close notifications kept at hand for ReleaseClosedFile, at most.
    static constexpr size_t MaxKeptFiles = 128;

    struct Mark {
        std::string path; // the protected folder
        int mountId = -1;
    };

    FanotifyClient(const FanotifySettings& settings, MessageHandler handler, int fanotifyFd, int wakeFd,
                   std::vector<Mark> marks, CodeSigningTable table);
    ~FanotifyClient() override;

    uint32_t Subscribe(const std::vector<uint32_t>& eventTypes) override;
    uint32_t Unsubscribe(const std::vector<uint32_t>& eventTypes) override;
    uint32_t UnsubscribeAll() override;
    uint32_t Subscriptions(std::vector<uint32_t>& eventTypes) override;
    uint32_t MuteProcess(const AuditToken& token) override;
    uint32_t UnmuteProcess(const AuditToken& token) override;
    uint32_t MutedProcesses(std::vector<AuditToken>& tokens) override;
    uint32_t MutePathPrefix(const std::string& path) override;
    uint32_t MutePathLiteral(const std::string& path) override;
    uint32_t UnmuteAllPaths() override;
    uint32_t ClearCache() override;
    uint32_t RespondAuthResult(const PlatformMessage& message, uint32_t authResult, bool cache) override;
    uint32_t RespondFlagsResult(const PlatformMessage& message, uint32_t authorizedFlags, bool cache) override;
    uint32_t ReleaseClosedFile(const PlatformMessage& message, bool rememberAllowed) override;
    int DuplicateEventFile(const PlatformMessage& message) override;
    uint32_t Delete() override;

private:
    // The file of an event, as it was when the event was read: an answer is remembered
    // only for that state, and not across a cache clear (a new generation).
    struct EventFile {
        int fd;
        uint64_t deadline;
        struct stat state;
        struct timespec readAfter;
        uint64_t generation;
    };
    struct OpenAuthorisation : EventFile {
        std::string path;
    };

    // Reader side (FanotifyReader.cpp).
    void ReadLoop();
    void ReadEvents(ListenerCache& listeners);
    void HandleEvent(const struct fanotify_event_metadata& event, ListenerCache& listeners);
    // Real and effective user root: no ordinary user can start such a process.
    static bool StartedByRoot(const ProcessInfo& process);
    bool IsMuted(const ProcessInfo& process);
    bool IsMutedExecutable(const std::string& executable) const;
    void AnswerExpired();
    int MillisecondsToNextDeadline();

    static void DeliveryLoop(std::shared_ptr<DeliveryQueue> queue, std::weak_ptr<FanotifyClient> client);
    void Deliver(DeliveryQueue::Item& item);

    // Answers a permission event and closes its descriptor. Needs m_fd open: the readers
    // may call it freely (Delete stops them before closing m_fd), other threads
    // hold m_mutex and check m_deleted.
    bool WriteAnswer(int eventFd, bool allow);
    uint32_t Respond(const PlatformMessage& message, bool allow, bool cache);
    // Remembers an allow for the file unless the cache was cleared since its event.
    void RememberAllowed(const EventFile& file);
    uint32_t ChangeMarks(uint64_t add, uint64_t remove);
    // Reads what is still queued and allows it; the readers must have stopped.
    size_t AllowQueuedEvents();
    void StartThreads();

    const FanotifySettings m_settings;
    const MessageHandler m_handler;
    const int m_fd;
    const int m_wakeFd;
    const std::vector<Mark> m_marks;
    const CodeSigningTable m_table;
    const pid_t m_ownPid;
    Poco::Logger& m_logger;
    // The /proc files of the openers, shared by the readers (locked on their own).
    ProcessFiles m_processes;

    std::mutex m_mutex; // everything below, and the use of m_fd for answers and marks
    bool m_deleted = false;
    uint64_t m_nextId = 0;
    std::map<uint64_t, OpenAuthorisation> m_open; // by id, so also by deadline
    std::map<uint64_t, EventFile> m_kept;          // files of close notifications, by id
    uint64_t m_generation = 0;                     // cache clears so far
    uint64_t m_mask = 0;
    MuteList m_mutes;
    RememberedAnswers m_remembered;
    bool m_tooManyLogged = false;

    std::atomic<bool> m_stop{false};
    std::shared_ptr<DeliveryQueue> m_queue;
    std::vector<std::thread> m_readers;
    std::thread m_delivery;
};

} // namespace ESPort
} // namespace VELTRA
