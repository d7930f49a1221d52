/*
 * Keeps one session to the management server and decides at each wake whether to synchronise over
 * it. run() calls pass(), which compares the configured address with the one in use, reopens the
 * session if they differ and calls sync_setting(); the exchange at its end comes back into
 * update_setting() with the server's interval. Session, address and name change under
 * m_connectionLock, while other threads steer the loop through atomic flags. init() has to come
 * first, and stop() joins the thread before the object goes.
 */
#include "vlb2bclientd/HQSConnect.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/ConfHolder.h"

#include "b2bconnect/HqsConfigFile.h"
#include "b2bconnect/HqsConnectHelper.h"
#include "vlavclientintf/KeyTables.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/Timestamp.h>

#include <algorithm>

namespace B2B {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::string HQSConnect::WakeKey = "SyncWakeMilliSeconds";
const std::string HQSConnect::ServerTimeoutKey = "ServerTimeoutMilliSeconds";

// conf_holder walks this table too, so a plug-in added here is also asked for in the configuration
// request; delivery of its settings needs an entry in PluginModules as well.
const std::map<unsigned int, ModuleType> HQSConnect::_modules = {
    {ModuleId::SCOA, pb::soa},    {ModuleId::SMB, pb::samba},
    {ModuleId::AMVS, pb::amavis}, {ModuleId::SQID, pb::icap},
    {ModuleId::RSSR, pb::remotescanserver}, {ModuleId::LIAG, pb::lightagent}};

HQSConnectRunnable::HQSConnectRunnable(HQSConnect& module, long wakeMilliseconds)
    : m_module(module), m_wakeMilliseconds(wakeMilliseconds)
{
}

// The first pass comes before the first wait, so synchronisation starts with the thread.
void HQSConnectRunnable::run()
{
    while (m_running) {
        m_module.pass();
        m_event.tryWait(m_wakeMilliseconds);
    }
}

void HQSConnectRunnable::cancel()
{
    // Cleared before the event is set, so the woken loop sees it. An event set during pass() stays
    // set and ends the next wait at once.
    m_running = false;
    m_event.set();
}

HQSConnect::HQSConnect() : HQSConnect(Options()) {}

// The time-out is read from m_options because options has been moved from; this relies on
// m_options being declared first.
HQSConnect::HQSConnect(Options options)
    : m_options(std::move(options)), m_serverTimeoutMilliseconds(m_options.serverTimeoutMilliseconds),
      m_logger(Poco::Logger::get("HQSConnect"))
{
}

HQSConnect::~HQSConnect() { stop(); }

void HQSConnect::init(IHost* host)
{
    m_host = host;
    m_settingsManager = host->get_settings_manager();
    m_stopSignal = StopSignal(host);
    m_serverTimeoutMilliseconds = ConfiguredMilliseconds(m_settingsManager, ServerTimeoutKey,
                                                         m_options.serverTimeoutMilliseconds,
                                                         MinimumServerTimeoutMilliseconds);
    m_exchange = m_options.exchange ? m_options.exchange(host) : std::make_unique<conf_holder>(host);
    m_exchange->Init();
    if (!m_options.startThread)
        return;
    // Each wake counts as a minute towards the server's interval, however short the real wait.
    const long wake =
        ConfiguredMilliseconds(m_settingsManager, WakeKey, m_options.wakeMilliseconds, MinimumWakeMilliseconds);
    m_runnable = std::make_unique<HQSConnectRunnable>(*this, wake);
    // Started last: the thread uses the host, stop signal, time-out and exchange set above without
    // a lock.
    m_thread.start(*m_runnable);
}

// Can be called again, as the destructor does after an explicit stop: without a runnable only the
// flag is set. The runnable is freed after the join because the thread is running in it.
void HQSConnect::stop()
{
    m_stopping = true;
    if (m_runnable) {
        // A request to the server that is under way ends at once.
        m_stopSignal->raise();
        m_runnable->cancel();
        if (m_thread.isRunning())
            m_thread.join();
        m_runnable.reset();
        m_logger.information("HQSConnect stopped");
    }
}

unsigned int HQSConnect::get_type_id() { return ModuleId::HQSC; }

VELTRA::HQSSrvConnection::Options HQSConnect::sessionOptions(const std::string& name) const
{
    VELTRA::HQSSrvConnection::Options options;
    options.serverName = name;
    // Timespan takes microseconds: 30000 ms becomes 30000000.
    options.timeout = Poco::Timespan(m_serverTimeoutMilliseconds * 1000LL);
    options.abort = m_stopSignal;
    return options;
}

// The returned copy keeps the session alive for its user even if open_connection() drops it
// meanwhile.
std::shared_ptr<VELTRA::HQSSrvConnection> HQSConnect::connection() const
{
    std::lock_guard<std::mutex> lock(m_connectionLock);
    return m_connection;
}

void HQSConnect::pass()
{
    m_logger.information(Poco::format("hqs_connector::Invoke start = %d", static_cast<int>(m_syncInterval)));
    try {
        const auto server = VELTRA::HqsConnectHelper::HqsServerAddress(VELTRA::HqsConfigFile::Path());
        std::lock_guard<std::mutex> lock(m_connectionLock);
        if (!(server == m_address))
            m_connected = false;
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("can not parse HQS Address due to %s", e.displayText()));
        m_connected = false;
    }

    if (!m_connected) {
        open_connection();
    } else if (m_lastSyncOk && !m_forceSync) {
        m_logger.information(Poco::format("_timeSinceLastSync = %d", m_timeSinceLastSync));
        m_logger.information(Poco::format("sync interval %d", static_cast<int>(m_syncInterval)));
        // Counts wakes, not clock time. With an interval of 150 the counter goes 60, 120, 180, and
        // the third wake synchronises; an interval of 0 does so at each wake.
        m_timeSinceLastSync += WakeSeconds;
        if (m_timeSinceLastSync < m_syncInterval)
            return;
        m_timeSinceLastSync = 0;
        // settings_changed() on another thread may have cleared the flag since the test above.
        if (!m_connected)
            open_connection();
    }
    m_lastSyncOk = sync_setting();
    if (!m_lastSyncOk)
        m_logger.error("hqs_connector_task::runTask sync_settings() ERROR");
    m_forceSync = false;
}

// The old session is dropped first, so after a failure there is none: sync_setting() fails and
// Connection() returns null until a later wake succeeds.
bool HQSConnect::open_connection()
{
    m_connected = false;
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        m_connection.reset();
        m_wrapper.reset();
    }
    try {
        const auto server = VELTRA::HqsConnectHelper::HqsServer(VELTRA::HqsConfigFile::Path());
        {
            std::lock_guard<std::mutex> lock(m_connectionLock);
            m_address = server.address;
            m_serverName = server.name;
        }
        auto session = std::make_shared<VELTRA::HQSSrvConnection>(server.address.host().toString(), true,
                                                                   server.address.port(), sessionOptions(server.name));
        auto wrapper = std::make_shared<VELTRA::HqsConnectWrapper>(session);
        std::lock_guard<std::mutex> lock(m_connectionLock);
        m_connection = std::move(session);
        m_wrapper = std::move(wrapper);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Could not parse HQS server address: %s", e.displayText()));
        return false;
    }
    m_connected = true;
    return true;
}

// Returns true when stopped half-way, which keeps pass() from logging an error during shutdown.
bool HQSConnect::sync_setting()
{
    const auto session = connection();
    if (!session) {
        m_logger.error("HQS Server connection is null");
        return false;
    }
    if (m_stopping)
        return true;
    // The result is not used: the modules and the exchange run even if this fails.
    send_machine_info(session.get());

    std::vector<std::shared_ptr<IClientModule>> modules;
    if (m_host)
        m_host->getAllModules(modules);
    for (auto& module : modules) {
        if (m_stopping)
            return true;
        // Calling itself here would recurse without end.
        if (module->get_type_id() == ModuleId::HQSC)
            continue;
        if (auto* b2b = dynamic_cast<IB2BModule*>(module.get()))
            b2b->sync_setting();
    }
    if (m_stopping)
        return true;

    const bool updated = m_exchange && m_exchange->Update(session.get());
    if (!updated)
        m_logger.error("hqs_connector::update_setting() get settings from hqs error.");
    if (m_settingsManager) {
        if (auto status = m_settingsManager->Setting(GroupId::CSTA))
            status->setBool(VELTRA::StatusKeys.at(1), updated); // HQSConnected
    }
    return updated;
}

// Reached through conf_holder during Update(). An answer without config_volatile changes nothing;
// one without an interval keeps the current interval but still records the time.
bool HQSConnect::update_setting(const ConfRespMsg& answer)
{
    if (!answer.has_config_volatile())
        return false;
    if (answer.config_volatile().has_sync_interval_seconds())
        m_syncInterval = static_cast<int>(answer.config_volatile().sync_interval_seconds());
    m_logger.information(Poco::format("sync_interval_seconds = %d", static_cast<int>(m_syncInterval)));
    if (m_settingsManager) {
        if (auto status = m_settingsManager->Setting(GroupId::CSTA))
            status->setString(VELTRA::StatusKeys.at(0), // LastSyncTime
                              Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT));
    }
    return true;
}

std::shared_ptr<VELTRA::IConnectorWrapper> HQSConnect::Connection()
{
    const auto session = connection();
    if (!session)
        return {};
    return std::make_shared<VELTRA::HqsConnectWrapper>(session);
}

// Runs on the notifying module's thread, so it only sets flags or works on copies of the address
// and name. The program update's request gets a session of its own instead of the shared one, with
// the same stop signal.
void HQSConnect::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    if (reason == REASON_SYNC_REQUEST && (from == ModuleId::LIAG || from == ModuleId::RSSR)) {
        m_forceSync = true;
    } else if (reason == REASON_SYNC_REQUEST && from == ModuleId::PUPD) {
        Poco::Net::SocketAddress address;
        std::string name;
        {
            std::lock_guard<std::mutex> lock(m_connectionLock);
            address = m_address;
            name = m_serverName;
        }
        VELTRA::HQSSrvConnection session(address.host().toString(), true, address.port(), sessionOptions(name));
        send_machine_info(&session);
    } else if (reason == REASON_SERVER_CHANGED) {
        m_lastSyncOk = false;
        m_connected = false;
    }
}

} // namespace B2B
