/*
 * Relays settings, scan jobs and status between a management server and the local client daemon. A
 * worker thread calls config_changed() in a loop, which first fetches the daemon's jobs and
 * signature state and then, once update_setting() has taken in a server answer, passes the
 * server's jobs and groups down. sync_setting() works the other way: it posts job progress to the
 * server and notes the returned orders in m_serverJobs, where the next cycle finds them. Both job
 * maps are shared by these paths under m_jobsMutex. init() must come first, since it supplies the
 * settings manager and the stop signal.
 */
#include "vlb2bclientd/AVClientConnect.h"

#include "vlb2bclientd/B2BIds.h"

#include "protowire/WireBudget.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/Format.h>

#include <algorithm>
#include <regex>

namespace B2B {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using VELTRA::VLAVClientConnector;

const std::string AVClientConnect::StatusPath = "veltra/hqs/api/linux/status";
const std::string AVClientConnect::CycleKey = "RelayCycleMilliSeconds";

AVClientConnectRunnable::AVClientConnectRunnable(AVClientConnect& owner, long cycleMilliseconds)
    : m_owner(owner), m_cycleMilliseconds(cycleMilliseconds)
{
}

// The first pass runs at once. The wait follows it and ends early when cancel() sets the event.
void AVClientConnectRunnable::run()
{
    while (m_running) {
        m_owner.config_changed();
        m_wakeEvent.tryWait(m_cycleMilliseconds);
    }
}

void AVClientConnectRunnable::cancel()
{
    // Cleared before the event is set: in the other order the thread could wake, still read true
    // and sleep for another whole cycle.
    m_running = false;
    m_wakeEvent.set();
}

AVClientConnect::AVClientConnect() : AVClientConnect(Options()) {}

AVClientConnect::AVClientConnect(Options options)
    : m_options(std::move(options)), m_logger(Poco::Logger::get("AVClientConnect"))
{
}

AVClientConnect::~AVClientConnect() { stop(); }

// Sets the settings manager and the stop signal even when startThread is off, so a caller can then
// drive config_changed() itself. The cycle length is looked up through the manager, so the manager
// has to be assigned before it.
void AVClientConnect::init(IHost* host)
{
    m_host = host;
    m_settingsManager = host ? host->get_settings_manager() : nullptr;
    m_stopSignal = StopSignal(host);
    if (!m_options.startThread)
        return;
    const long cycle =
        ConfiguredMilliseconds(m_settingsManager, CycleKey, m_options.cycleMilliseconds, MinimumCycleMilliseconds);
    m_runnable = std::make_unique<AVClientConnectRunnable>(*this, cycle);
    m_thread.start(*m_runnable);
}

// The signal goes first so that a pending daemon call cannot hold up the join, and the runnable is
// destroyed after the join because the thread executes inside it. Without a runnable, as after an
// earlier stop(), this returns at once, so the destructor may call it again.
void AVClientConnect::stop()
{
    if (!m_runnable)
        return;
    // A call into the daemon that is under way ends at once.
    m_stopSignal->raise();
    m_runnable->cancel();
    if (m_thread.isRunning())
        m_thread.join();
    m_runnable.reset();
    m_logger.information("AVClientConnect stopped");
}

unsigned int AVClientConnect::get_type_id() { return ModuleId::AVCC; }

std::string AVClientConnect::socketPath() const
{
    return m_options.socketPath.empty() ? VELTRA::AVClientSocketPath() : m_options.socketPath;
}

// Builds a new connector for each call, tied to the stop signal that stop() raises. Poco::Timespan
// counts microseconds, hence the factor: 5000 ms becomes 5,000,000.
std::unique_ptr<VLAVClientConnector> AVClientConnect::daemon() const
{
    auto connector = std::make_unique<VLAVClientConnector>(
        socketPath(), Poco::Timespan(m_options.daemonTimeoutMilliseconds * 1000LL));
    connector->SetAbortSignal(m_stopSignal);
    return connector;
}

// The order of the key lists fixes the positions used elsewhere: 0 is the job part, 1 the scan
// profile, 2 the status and counters.
std::shared_ptr<VELTRA::ISettings> AVClientConnect::NewJob()
{
    return std::make_shared<VELTRA::CombinedSetting>(std::vector<std::vector<std::string>>{
        VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys, VELTRA::JobStatusSettingKeys});
}

// Copies the map under the lock. The settings are held by shared pointer, so the copy still refers
// to the same job objects as the relay.
AVClientConnect::JobMap AVClientConnect::serverJobs() const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    return m_serverJobs;
}

AVClientConnect::JobMap AVClientConnect::localJobs() const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    return m_localJobs;
}

// One relay cycle. The daemon's jobs are read before they are compared with the server's, so that
// the comparison works on fresh states.
void AVClientConnect::config_changed()
{
    RetrieveLocalJobStatus();
    // Before the first answer m_serverJobs is still empty, and UpdateLocalJob() would take every
    // job the daemon reported for one the server had dropped and mark it for removal.
    if (m_configApplied)
        UpdateLocalJob();
    RetrieveSignatureUpdateSetting();
    RetrieveSignatureUpdateStatus();
    if (!m_configApplied) {
        // The server's groups wait for its answer; the agent's own status does not.
        send_status();
        return;
    }
    stable_config_changed();
    soa_config_changed();
}

void AVClientConnect::send_status()
{
    if (m_settingsManager && m_settingsManager->Setting(GroupId::CSTA))
        daemon()->SendStatus(m_settingsManager->toString(GroupId::CSTA));
}

// An empty reply leaves the group from an earlier cycle as it was.
void AVClientConnect::RetrieveSignatureUpdateSetting()
{
    const std::string reply = daemon()->GetSigUpdateSetting();
    if (reply.empty() || !m_settingsManager)
        return;
    if (!m_settingsManager->ParseMessage(GroupId::CSUP, reply))
        m_logger.error("Failed to parse signature update setting");
}

// Makes two requests: the signature status, then the module versions, which arrive Base64-encoded.
// A status that fails to parse is logged and does not stop the versions from being fetched.
void AVClientConnect::RetrieveSignatureUpdateStatus()
{
    const std::string reply = daemon()->GetSigUpdateStatus();
    if (reply.empty() || !m_settingsManager)
        return;
    if (!m_settingsManager->ParseMessage(GroupId::CSUS, reply))
        m_logger.error("parse response from vlavclientd error");
    const std::string versions = daemon()->GetModuleVersion();
    if (versions.empty())
        return;
    const std::string text = VELTRA::FastBase64::Decode(versions);
    if (text.empty())
        return;
    auto setting = std::make_shared<VELTRA::RepeatedSetting>(VELTRA::ModuleVersionKeys);
    if (setting->fromString(text))
        m_settingsManager->SaveModuleSetting(GroupId::CMVS, setting);
}

// Sends the server's global, update and signature groups to the daemon, unless the daemon names a
// different main server, in which case the connector module is told about that instead.
void AVClientConnect::stable_config_changed()
{
    if (!m_settingsManager)
        return;
    std::string localMain;
    if (const auto local = m_settingsManager->ParseMessage(GroupId::CSCF, daemon()->GetConfig()))
        localMain = local->getString("MainHQS", "");
    bool userOverrides = false;
    if (const auto agent = m_settingsManager->Setting(GroupId::CB2B))
        userOverrides = agent->getBool("AllowUserConfigWithoutHQS", false);
    const auto server = m_settingsManager->Setting(GroupId::SSCF);
    if (!server) {
        m_logger.error("No HQS global setting found, set nothing back to vlavclientd");
        return;
    }
    const std::string serverMain = server->getString("MainHQS", "");
    // With "hqs2" at the daemon and "hqs1" in the server group, "hqs2" is stored in the CHQS
    // group, the connector is notified and the method returns, so the old server's settings are
    // not sent over the user's choice. An empty local name never counts as a change.
    if (!localMain.empty() && localMain != serverMain) {
        const auto file = m_settingsManager->Setting(GroupId::CHQS);
        if (file && m_host) {
            m_logger.information(Poco::format("the client names another main server: %s", localMain));
            file->setString("MainHQS", localMain);
            m_host->notify_modules(ModuleId::AVCC, ModuleId::HQSC, REASON_SERVER_CHANGED, nullptr);
            return;
        }
    }
    if (userOverrides) {
        m_logger.information("User is allowed to overwrite HQS settings! ");
        // Written into the server's group before it is serialised below, so the daemon receives
        // these permissions as granted.
        for (int key = 0; key <= 4; ++key)
            server->setBool(VELTRA::PermissionSettingKeys.at(key), true);
    }
    daemon()->SendHQSConfig(m_settingsManager->toString(GroupId::SSCF));
    const bool userUpdates = server->getBool("AllowUserUpdate", false);
    unsigned int mode = 0;
    bool bySync = false;
    const auto update = m_settingsManager->Setting(GroupId::SSUP);
    if (update) {
        mode = update->getEnum("UpdateMode", 1);
        bySync = update->getBool("AutoUpdateBySync", false);
        daemon()->SendHQSSigUpdateConfig(m_settingsManager->toString(GroupId::SSUP));
    }
    if (m_settingsManager->Setting(GroupId::SSUS))
        daemon()->SendHQSSigUpdateStatus(m_settingsManager->toString(GroupId::SSUS));
    unsigned int source = 1;
    // Users who may update themselves are judged by their own update source, the others by the
    // server's. A missing group leaves the source at 1.
    if (const auto sourceGroup = m_settingsManager->Setting(userUpdates ? GroupId::CSUP : GroupId::SSUP))
        source = sourceGroup->getEnum("UpdateSource", 1);
    // Triggers at most one update per received configuration. The flag is cleared before the call,
    // so an answer that arrives during the call sets it again and gets its own update in a later
    // cycle.
    if (bySync && m_configReceived && source != 2 && mode != 4) {
        m_configReceived = false;
        daemon()->SigUpdateHQS();
    }
    send_status();
}

// Removes each marker and keeps the path behind it: "X>A>/opt" becomes "/opt", while "X>a>/opt"
// stays, as the letter must be upper case. The expression is static so that it is compiled once.
std::string AVClientConnect::StripExcludeMarkers(const std::string& paths)
{
    static const std::regex marker("X>[A-Z]>", std::regex::ECMAScript);
    return std::regex_replace(paths, marker, "");
}

void AVClientConnect::soa_config_changed()
{
    const auto soa = m_settingsManager ? m_settingsManager->Setting(GroupId::SSOA) : nullptr;
    if (!soa) {
        m_logger.error("hqs SOA setting is nullptr");
        return;
    }
    // The stripped text is stored back because the next line serialises the group, not this
    // string.
    soa->setString("ExcludePaths", StripExcludeMarkers(soa->getString("ExcludePaths", "")));
    daemon()->SendHQSSOAConfig(m_settingsManager->toString(GroupId::SSOA));
}

// Posts the progress of the local jobs and records the orders in the reply on the server's
// entries; UpdateLocalJob() later passes them to the daemon. The lock is released during the
// network call. With no local jobs it returns true without sending anything, so no orders are
// fetched either.
bool AVClientConnect::sync_setting()
{
    pb::Linux::JobProgressMsg progress;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        if (m_localJobs.empty())
            return true;
        for (auto& [id, job] : m_localJobs) {
            if (id.empty() || !job)
                continue;
            const unsigned int type = job->getEnum("JobType", 0);
            const unsigned int status = job->getEnum("JobStatus", 0);
            if (status > 7)
                continue;
            // A finished or failed file action is reported once, then left to be removed.
            if (type > 2 && (status == 1 || status == 2))
                job->setEnum("JobStatus", 8);
            // The entry uses the status read before the change above. A job of type 3 with status
            // 1 is reported as 1 while the local copy becomes 8, and the next call skips it
            // because 8 is above 7.
            auto* entry = progress.add_job_status_msg();
            entry->set_id(id);
            entry->set_total_files(job->getUInt32("TotalFileCount", 0));
            entry->set_scanned_files(job->getUInt32("ScannedFileCount", 0));
            entry->set_infected_files(job->getUInt32("InfectedFileCount", 0));
            entry->set_job_status(static_cast<pb::JobStatusEnum>(status)); // 0 to 7, all declared
            const std::string last = job->getString("LastExecuteDate", "");
            if (!last.empty())
                entry->set_last_execute_date(last);
        }
    }
    const auto module = m_host ? m_host->get_module_from_id(ModuleId::HQSC) : nullptr;
    if (!module) {
        m_logger.error("AVClientConnect::sync_setting() MID_HQS_CONNECTOR is not found.");
        return false;
    }
    auto* b2b = dynamic_cast<IB2BModule*>(module.get());
    if (!b2b) {
        m_logger.error("AVClientConnect::sync_setting() no b2bmodule interface");
        return false;
    }
    const auto connection = b2b->Connection();
    if (!connection) {
        m_logger.error("AVClientConnect::sync_setting() no hqsconn_ptr");
        return false;
    }
    std::string body;
    int result = 0;
    try {
        result = connection->Send(StatusPath.c_str(), progress.SerializeAsString(), body);
    } catch (...) {
        m_logger.error("AVClientConnect::sync_setting() send job status Exception");
        return false;
    }
    if (result != 200) {
        m_logger.error(Poco::format("AVClientConnect::sync_setting() send_ret = %d", result));
        return false;
    }
    pb::Linux::JobProgressResMsg orders;
    // Bounded as it will be decoded, not only by its bytes: millions of empty orders are refused.
    const std::string refusal =
        VELTRA::WireBudget(VELTRA::WireBudget::Limits()).Walk(body, *pb::Linux::JobProgressResMsg::descriptor());
    if (!refusal.empty()) {
        m_logger.error(Poco::format("AVClientConnect::sync_setting() job orders of %?u bytes refused: %s",
                                    body.size(), refusal));
        return false;
    }
    if (!orders.ParseFromString(body))
        return false;
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    for (const auto& order : orders.job_status_resp_msg()) {
        if (!order.cancel() && !order.start_now() && !order.delete_now())
            continue;
        // The list may have been replaced while the lock was free, so an order for an id no longer
        // in it is ignored.
        const auto job = m_serverJobs.find(order.id());
        if (job == m_serverJobs.end() || !job->second)
            continue;
        // Later tests overwrite earlier ones: start beats cancel, and delete beats both. An order
        // with cancel and delete set ends as 8.
        if (order.cancel())
            job->second->setEnum("JobStatus", 7);
        if (order.start_now())
            job->second->setEnum("JobStatus", 4);
        if (order.delete_now())
            job->second->setEnum("JobStatus", 8);
    }
    return true;
}

} // namespace B2B
