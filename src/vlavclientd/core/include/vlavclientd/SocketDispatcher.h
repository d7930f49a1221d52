#pragma once
// Reads the one request of each command-socket connection, recognises its command word
// and queues it by priority (settings and payload-less requests first, then jobs, then
// reports). Its own thread starts the queued requests as command tasks on a pool of at
// most MaxCommandTasks threads.
#include "vlavclientd/IHost.h"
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
    // A client that connects and sends nothing holds the single dispatch thread; its
    // request read gives up after this long.
    static constexpr long RequestReadTimeoutSeconds = 10;
    // Priority of the notice that ends the dispatcher thread: after every request.
    static constexpr int CancelPriority = 3;

    class WorkNotification : public Poco::Notification {
    public:
        WorkNotification(std::shared_ptr<VELTRA::Socket> socket, std::string payload,
                         VELTRA::VLAVCLIENTCOMMAND_ENUM command, IHost* host)
            : socket(std::move(socket)), payload(std::move(payload)), command(command), host(host)
        {
        }
        std::shared_ptr<VELTRA::Socket> socket;
        std::string payload;
        VELTRA::VLAVCLIENTCOMMAND_ENUM command;
        IHost* host;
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

    // Reads and queues one request; never throws.
    void DispatchRequest(std::shared_ptr<VELTRA::Socket> socket);
    // Throws std::exception for a request without line feed or with an unknown word.
    static ParsedCommand ParseCommand(const std::string& request);
    // The payload kind (and queue priority) of a command.
    static int PayloadKind(VELTRA::VLAVCLIENTCOMMAND_ENUM command);
    void cancel();
    void HandleTaskFinishedNotification(Poco::TaskFinishedNotification* notification);

private:
    void runTask();
    void startTask(const WorkNotification& work);

    IHost* m_host;
    Poco::PriorityNotificationQueue m_queue;
    Poco::ThreadPool m_pool;
    Poco::TaskManager m_taskManager;
    Poco::Semaphore m_slots;
    const Poco::Timespan m_readTimeout;
    Poco::Logger& m_logger;
    std::thread m_thread;
};
