#pragma once
// Reads the one request of each command-socket connection, recognises its command word
// and queues it by priority (settings and payload-less requests first, then jobs, then
// reports). Its own thread starts the queued requests as command tasks on a pool of at
// most MaxCommandTasks threads. The requests are read by a RequestReader, all connections
// at once, each within a deadline for the whole request and a size bound of its word. A
// reply goes out within the same bound for each of its sends, and the daemon's stop signal
// (PeerCallLimits) ends one under way: a client that takes its reply slowly, however
// steadily, cannot hold the stop.
#include "vlavclientd/IHost.h"
#include "vlavclientd/RequestReader.h"
#include "vlsocket/AbortSignal.h"
#include "vlavclientintf/CommandWords.h"
#include "vlsocket/Socket.h"

#include <Poco/Logger.h>
#include <Poco/Notification.h>
#include <Poco/PriorityNotificationQueue.h>
#include <Poco/Semaphore.h>
#include <Poco/TaskManager.h>
#include <Poco/TaskNotification.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timespan.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

class SocketDispatcher {
public:
    static constexpr int MinCommandTasks = 2;
    static constexpr int MaxCommandTasks = 16;
    // A task gives its slot back while its pool thread is still winding down, so the
    // pool has room beyond the slots; a start that still finds no thread is retried.
    static constexpr int PoolThreads = 2 * MaxCommandTasks;
    static constexpr int StartRetries = 100;
    static constexpr long StartRetryMilliseconds = 10;
    // Deadline of a whole request (and of each send of a reply): a client that sends
    // nothing, or a byte now and then, is dropped after this long.
    static constexpr long RequestReadTimeoutSeconds = 10;
    // Payload bounds (bytes after the word's line feed) of a peer other than root, each
    // above the largest request its front ends send (see PayloadLimit): words whose
    // payload is dropped or is a number or a few short lines, and the words only root may
    // use; one report line or one deletion; settings texts, one job or one scan's scope,
    // and the job and report lists.
    static constexpr std::size_t DroppedPayloadLimit = 4096;
    static constexpr std::size_t ReportLinePayloadLimit = 64 << 10;
    static constexpr std::size_t SettingsPayloadLimit = 1 << 20;
    static constexpr std::size_t ListPayloadLimit = 1 << 20;
    // Priority of the notice that ends the dispatcher thread: after every request.
    static constexpr int CancelPriority = 3;

    class WorkNotification : public Poco::Notification {
    public:
        WorkNotification(std::shared_ptr<VELTRA::Socket> socket, std::string payload,
                         VELTRA::VLAVCLIENTCOMMAND_ENUM command, IHost* host, std::shared_ptr<void> hold = {})
            : socket(std::move(socket)), payload(std::move(payload)), command(command), host(host),
              hold(std::move(hold))
        {
        }
        std::shared_ptr<VELTRA::Socket> socket;
        std::string payload;
        VELTRA::VLAVCLIENTCOMMAND_ENUM command;
        IHost* host;
        // Keeps the request counted against its user until its command task has run.
        std::shared_ptr<void> hold;
    };

    class CancelNotification : public Poco::Notification {};

    struct ParsedCommand {
        VELTRA::VLAVCLIENTCOMMAND_ENUM command;
        std::string payload;
        int kind; // 0 settings and payload-less, 1 jobs, 2 reports; also the priority
    };

    explicit SocketDispatcher(IHost* host,
                              Poco::Timespan readTimeout = Poco::Timespan(RequestReadTimeoutSeconds, 0));
    ~SocketDispatcher();
    SocketDispatcher(const SocketDispatcher&) = delete;
    SocketDispatcher& operator=(const SocketDispatcher&) = delete;

    // Has the request read and then queued; returns at once and never throws.
    void DispatchRequest(std::shared_ptr<VELTRA::Socket> socket);
    // Throws std::exception for a request without line feed or with an unknown word.
    static ParsedCommand ParseCommand(std::string request);
    // The payload kind (and queue priority) of a command.
    static int PayloadKind(VELTRA::VLAVCLIENTCOMMAND_ENUM command);
    // The largest payload a command takes from a peer (empty: its user is not known,
    // which is held to the bounds of a user): from root, whatever the message framing
    // allows.
    static std::size_t PayloadLimit(VELTRA::VLAVCLIENTCOMMAND_ENUM command, std::optional<uid_t> peer);
    // Requests handed over whose reading has not ended yet.
    std::size_t RequestsBeingRead() { return m_reader.Pending(); }
    void cancel();
    void HandleTaskFinishedNotification(Poco::TaskFinishedNotification* notification);

private:
    void runTask();
    void startTask(WorkNotification& work);
    // The reader's report on one connection: queues a complete request, logs the rest.
    void requestRead(std::shared_ptr<VELTRA::Socket> socket, RequestReader::Result result);

    IHost* m_host;
    Poco::PriorityNotificationQueue m_queue;
    Poco::ThreadPool m_pool;
    Poco::TaskManager m_taskManager;
    Poco::Semaphore m_slots;
    const Poco::Timespan m_readTimeout;
    // The host's stop signal, given to every command connection.
    const std::shared_ptr<VELTRA::AbortSignal> m_stop;
    Poco::Logger& m_logger;
    std::thread m_thread;
    RequestReader m_reader;
};
