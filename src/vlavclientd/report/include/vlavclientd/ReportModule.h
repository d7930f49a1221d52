#pragma once
// The report module: the first module of the client daemon. It serves the command
// socket (one thread accepts connections into a queue, a second hands each to the
// command dispatcher), takes in the report lines of the command handlers, and is the
// scheduled item "report" that stores queued reports (save_setting).
#include "vlavclientd/IClientModule.h"
#include "vlavclientd/IReportIntake.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/ReportIntake.h"
#include "vlavclientd/ReportStorageCycle.h"
#include "vlavclientd/SemQueue.h"
#include "vlavclientd/SocketDispatcher.h"
#include "vlavclientd/Scheduler.h"
#include "vlsocket/Socket.h"

#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class AVHost;
class ReportModule;

using SocketQueue_t = SemQueue<std::shared_ptr<VELTRA::Socket>, 0, std::mutex>;

class ReportSocketServerAcceptRunnable : public Poco::Runnable {
public:
    // How long one look for a pending connection waits; bounds how late cancel is seen.
    static constexpr int SelectMilliseconds = 100;
    static constexpr int Backlog = 128;

    ReportSocketServerAcceptRunnable(std::string path, ReportModule& module);
    void run() override;
    void cancel() { m_running = false; }

private:
    const std::string m_path;
    ReportModule& m_module;
    std::atomic<bool> m_running{true};
    Poco::Logger& m_logger;
};

class ReportSocketServerDispatchRunnable : public Poco::Runnable {
public:
    ReportSocketServerDispatchRunnable(ReportModule& module, IHost* host, Poco::Timespan readTimeout);
    void run() override;
    void cancel() { m_running = false; }

private:
    ReportModule& m_module;
    SocketDispatcher m_dispatcher;
    std::atomic<bool> m_running{true};
    Poco::Logger& m_logger;
};

class ReportModule : public IClientModule, public VELTRA::IScheduledItem, public IReportIntake {
public:
    // Interval of the scheduled item "report"; the key "ReportIntervalSeconds" of the
    // daemon's configuration file may set another.
    static constexpr int ReportIntervalSeconds = 5;
    // The report pages for the management agent.
    static constexpr const char* PagePrefix = "report-";
    static constexpr uint32_t PageSizeLimit = 20000;
    // How often stop looks whether the queue has drained.
    static constexpr long DrainPollMilliseconds = 10;

    // The database writer and reader default to the process-wide ones.
    explicit ReportModule(Poco::Timespan requestReadTimeout =
                              Poco::Timespan(SocketDispatcher::RequestReadTimeoutSeconds, 0),
                          int reportIntervalSeconds = ReportIntervalSeconds,
                          VELTRA::SqliteReportWriter* writer = nullptr, VELTRA::SqliteReportReader* reader = nullptr);
    ~ReportModule() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;
    void Invoke(std::string name) override;
    // One storage run over the settings manager's report queue.
    bool save_setting() override;
    std::shared_ptr<VELTRA::ISettings> fromReportStr(const std::string& line, std::optional<uid_t> peerUid,
                                                     const std::function<bool()>& cancelled) override;

    // Reports waiting in the settings manager's report queue.
    unsigned int get_cached_report_count();

    // The accepted-socket queue shared by the two threads.
    std::shared_ptr<SocketQueue_t> queue() const { return m_queue; }
    // The path the command socket was bound to (empty before init).
    const std::string& socketPath() const { return m_socketPath; }

private:
    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settings;
    std::unique_ptr<ReportSocketServerAcceptRunnable> m_accept;
    std::unique_ptr<ReportSocketServerDispatchRunnable> m_dispatch;
    // The scheduler's id of the item "report" while it is scheduled. Every value is a
    // valid id (the scheduler hands out 0 first), so "not scheduled" is no value at all.
    std::optional<unsigned long> m_itemId;
    Poco::Thread m_acceptThread;
    Poco::Thread m_dispatchThread;
    std::shared_ptr<SocketQueue_t> m_queue;
    const Poco::Timespan m_readTimeout;
    int m_reportIntervalSeconds;
    std::string m_socketPath;
    std::unique_ptr<VELTRA::ReportRingBuffer> m_pages;
    std::unique_ptr<ReportStorageCycle> m_storage;
    std::unique_ptr<ReportIntake> m_intake;
    Poco::Logger& m_logger;
};
