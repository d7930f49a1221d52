/*
 * Runs the daemon's report socket and stores the collected reports at intervals. One thread
 * accepts clients and pushes them to m_queue, a second pops them and hands them to the dispatcher,
 * and the scheduler calls Invoke to write the report queue out through ReportStorageCycle. init()
 * must run before reports can be read, as it creates the intake. stop() follows the same path from
 * its front end: no new clients, then the queued ones, then the running tasks, then a last save.
 */
#include "vlavclientd/ReportModule.h"

#include "vlavclientd/AVHost.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/UserRowAccount.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlsocket/ServerSocket.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>

#include <sys/stat.h>

using namespace VELTRA;

ReportSocketServerAcceptRunnable::ReportSocketServerAcceptRunnable(std::string path, ReportModule& module)
    : m_path(std::move(path)), m_module(module), m_logger(Poco::Logger::get("AVClient.ReportSocketServerAcceptRunnable"))
{
}

// Binding or listening that fails ends only this thread; the module itself goes on without a
// socket.
void ReportSocketServerAcceptRunnable::run()
{
    ServerSocket server;
    try {
        if (server.Bind(m_path, true) != 0) {
            m_logger.error(Poco::format("Socket bind failed %s report server existing ", m_path));
            return;
        }
    } catch (const Poco::Exception&) {
        m_logger.error(Poco::format("Socket bind failed %s report server existing ", m_path));
        return;
    }
    // Every local program may connect; the commands check who the peer is.
    ::chmod(m_path.c_str(), 01777);
    // No client can connect before Listen, so the mode set above is already in place for the first
    // one.
    if (server.Listen(Backlog) != 0) {
        m_logger.error("Socket listen failed - report server exiting!");
        return;
    }
    auto queue = m_module.queue();
    // Select waits for a limited time only, so that cancel() or a closed queue is noticed even
    // when no client comes.
    while (m_running && queue && !queue->IsClosed()) {
        if (!server.Select(SelectMilliseconds))
            continue;
        auto client = server.Accept();
        if (client && queue->Push(client) == 2)
            break;
    }
    server.Close();
}

ReportSocketServerDispatchRunnable::ReportSocketServerDispatchRunnable(ReportModule& module, IHost* host,
                                                                       Poco::Timespan readTimeout)
    : m_module(module),
      m_dispatcher(host, readTimeout),
      m_logger(Poco::Logger::get("AVClient.ReportSocketServerDispatchRunnable"))
{
}

void ReportSocketServerDispatchRunnable::run()
{
    auto queue = m_module.queue();
    while (m_running && queue) {
        auto socket = queue->Pop();
        // An empty answer from Pop ends the thread, while an entry that holds a null socket,
        // tested next, is only skipped.
        if (!socket)
            break;
        if (!*socket) {
            m_logger.warning(Poco::format("%s got a nullpointer - what a heck?", std::string("run")));
            continue;
        }
        // cancel() may have been called while Pop was waiting, so the flag is tested again before
        // work starts.
        if (!m_running)
            break;
        m_dispatcher.DispatchRequest(*socket);
    }
}

// A null writer or reader makes the storage cycle use the shared instances. m_storage is given the
// object m_pages points to, so m_pages has to be initialised first.
ReportModule::ReportModule(Poco::Timespan requestReadTimeout, int reportIntervalSeconds,
                           VELTRA::SqliteReportWriter* writer, VELTRA::SqliteReportReader* reader)
    : m_queue(std::make_shared<SocketQueue_t>()),
      m_readTimeout(requestReadTimeout),
      m_reportIntervalSeconds(reportIntervalSeconds),
      m_pages(std::make_unique<VELTRA::ReportRingBuffer>(Veltra::SystemPath("/var/log/veltra/"), PagePrefix,
                                                         PageSizeLimit)),
      m_storage(std::make_unique<ReportStorageCycle>(*m_pages, writer, reader)),
      m_logger(Poco::Logger::get("AVClient.ReportModule"))
{
}

ReportModule::~ReportModule()
{
    // Destroying the dispatch runnable waits for the command tasks still running.
    if (m_acceptThread.isRunning() || m_dispatchThread.isRunning())
        stop();
}

// Without a settings manager nothing is started, and fromReportStr then answers with null.
void ReportModule::init(IHost* host)
{
    m_host = host;
    m_settings = host ? host->get_settings_manager() : nullptr;
    if (!m_settings) {
        m_logger.error("settingsmanager is nullptr, quit");
        return;
    }
    m_socketPath = AVClientSocketPath();
    try {
        if (auto daemon = m_settings->Setting(GroupId::CAVC))
            m_socketPath = daemon->getString("ReportSocket", m_socketPath);
    } catch (...) {
        m_socketPath = AVClientSocketPath();
    }
    try {
        if (auto daemon = m_settings->Setting(GroupId::CAVC)) {
            const int seconds = daemon->getInt32("ReportIntervalSeconds", m_reportIntervalSeconds);
            // Zero or a negative interval is ignored and the constructor's value stays.
            if (seconds > 0)
                m_reportIntervalSeconds = seconds;
        }
        // The pages' folder is there before the first report needs it.
        Poco::File(m_pages->folder()).createDirectories();
    } catch (...) {
        m_logger.error(Poco::format("can not create the report page folder %s", m_pages->folder()));
    }
    // Created before the threads start, because fromReportStr reads m_intake without a lock.
    m_intake = std::make_unique<ReportIntake>(host, DaemonReportFileActions(host));
    try {
        // Clients accepted before the dispatch thread runs simply wait in the queue.
        m_accept = std::make_unique<ReportSocketServerAcceptRunnable>(m_socketPath, *this);
        m_acceptThread.setName("ReportAccept");
        m_acceptThread.start(*m_accept);
        m_dispatch = std::make_unique<ReportSocketServerDispatchRunnable>(*this, host, m_readTimeout);
        m_dispatchThread.setName("ReportDispatch");
        m_dispatchThread.start(*m_dispatch);
        // Only an AVHost offers the scheduler. With another host m_itemId stays empty, and reports
        // are stored when stop() or another caller saves them.
        if (auto* avHost = dynamic_cast<AVHost*>(host))
            m_itemId = avHost->GlobalScheduler()->addItem(m_reportIntervalSeconds, this, "report");
    } catch (...) {
        m_logger.error("start reportserver task failed with exception!");
    }
}

// The order matters: each step ends a source of work before the step that handles that work is
// ended.
void ReportModule::stop()
{
    if (m_accept) {
        m_accept->cancel();
        if (m_acceptThread.isRunning())
            m_acceptThread.join();
    }
    if (m_queue) {
        m_queue->Close();
        // The dispatch thread hands on every socket still queued first.
        while (m_dispatchThread.isRunning() && !m_queue->IsClosed())
            Poco::Thread::sleep(DrainPollMilliseconds);
    }
    if (m_host && m_itemId) {
        if (auto* avHost = dynamic_cast<AVHost*>(m_host)) {
            try {
                avHost->GlobalScheduler()->removeItem(*m_itemId);
            } catch (...) {
            }
        }
        m_itemId.reset();
    }
    if (m_dispatch) {
        // Cancelling before the queue is drained would make run() leave its loop with sockets
        // still waiting.
        m_dispatch->cancel();
        if (m_dispatchThread.isRunning())
            m_dispatchThread.join();
        // Running command tasks finish here, before the host changes its module lists.
        m_dispatch.reset();
    }
    // Reports accepted until now are stored before the daemon goes.
    if (m_settings && !save_setting())
        m_logger.error("cannot save report list");
    m_logger.information("ReportModule stopped");
}

unsigned int ReportModule::get_type_id() { return ModuleId::RPRT; }

void ReportModule::settings_changed(unsigned int, REASON_ENUM, void*) {}

// The database is prepared separately because the storage run returns before opening it when no
// rows are pending.
void ReportModule::Invoke(std::string)
{
    // The first run, at the scheduler's start, gives readers a database with its tables.
    m_storage->prepareDatabase();
    if (!save_setting())
        m_logger.error("cannot save report list");
}

bool ReportModule::save_setting()
{
    // The settings manager is fetched anew for each save, so the queue emptied is that of the
    // host's current one.
    if (m_host)
        m_settings = m_host->get_settings_manager();
    if (!m_settings)
        return false;
    // The result is kept until the end so that the users' bounds are applied even after a failed
    // run.
    const bool stored = m_storage->run(*m_settings->ReportQueue());
    // Users whose stored rows took more than their bound since the last run lose their
    // oldest.
    UserRowAccount::instance().KeepStoredBounds(m_storage->database(), UserRowAccount::LimitsOf(m_settings.get()),
                                                m_logger);
    return stored;
}

std::shared_ptr<VELTRA::ISettings> ReportModule::fromReportStr(const std::string& line, std::optional<uid_t> peerUid,
                                                               const std::function<bool()>& cancelled)
{
    return m_intake ? m_intake->fromReportStr(line, peerUid, cancelled) : nullptr;
}

unsigned int ReportModule::get_cached_report_count()
{
    if (!load_setting() || !m_settings)
        return 0;
    // Counts what still waits in the settings' queue; rows the storage cycle has taken out and
    // holds for a retry are not included.
    return static_cast<unsigned int>(m_settings->ReportQueue()->size());
}
