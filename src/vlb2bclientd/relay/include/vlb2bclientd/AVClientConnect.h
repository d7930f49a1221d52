#pragma once
// The module "AVCC": the relay between the management server's side of the agent and the
// client daemon, which it reaches over the daemon's command socket.
//
// Its thread runs a cycle every 10 seconds: it reads the daemon's copies of the
// management-server scan jobs, its signature-update settings and status, its module
// versions and its local configuration into the agent's settings groups; then it pushes
// what the server decided (configuration layer SSCF, update settings SSUP and status SSUS,
// the agent's status CSTA, the on-access profile SSOA) and aligns the daemon's job list
// with the server's (new and changed jobs, the server's orders, jobs the server dropped).
// Until the first configuration answer (or the kept one) has been applied, the cycle only
// reads, and pushes the agent's own status (CSTA, "HQSConnected" false while the server
// has not been reached): pushing the server's groups' start values or pruning the daemon's
// jobs against an empty server list would undo what the daemon holds from before the
// agent's restart, but the daemon must learn at once that the agent runs and whether it
// reaches its server.
//
// At each synchronisation (sync_setting) it reports the daemon's job progress to the
// server and takes the server's orders (cancel, start now, delete); each configuration
// answer (update_setting) fills the settings groups and the server's job list.
//
// Every daemon call has the relay's own time-out (10 s, shorter than the connector's
// default, so a hung daemon holds a cycle briefly), no lock is held across one, and stop()
// ends the call in progress at once.
#include "vlb2bclientd/IB2BModule.h"

#include "clientmodule/IClientModule.h"
#include "clientmodule/ISettingsManager.h"
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlsocket/AbortSignal.h"

#include "linux.pb.h"
#include "linux_av.pb.h"
#include "linux_job.pb.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace B2B {

using ConfCommonStableMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ConfCommonStableMsg;
using ConfCommonVolatileMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ConfCommonVolatileMsg;
using ScanProfileMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ScanProfileMsg;
using ConfModuleAvMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::ConfModuleAvMsg;
using JobConfigMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::JobConfigMsg;

class AVClientConnect;

class AVClientConnectRunnable : public Poco::Runnable {
public:
    AVClientConnectRunnable(AVClientConnect& owner, long cycleMilliseconds);
    void run() override;
    void cancel();

private:
    AVClientConnect& m_owner;
    const long m_cycleMilliseconds;
    Poco::Event m_wakeEvent{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> m_running{true};
};

class AVClientConnect : public IClientModule, public IB2BModule {
public:
    using JobMap = std::map<std::string, std::shared_ptr<VELTRA::ISettings>>;

    static const std::string StatusPath; // "veltra/hqs/api/linux/status"
    static constexpr long CycleMilliseconds = 10000;
    // The key of b2bclient.ini that replaces the wait between cycles, and its floor.
    static const std::string CycleKey; // "RelayCycleMilliSeconds"
    static constexpr long MinimumCycleMilliseconds = 100;
    // The time-out of each call into the daemon.
    static constexpr long DaemonTimeoutMilliseconds = 10000;

    struct Options {
        long cycleMilliseconds = CycleMilliseconds;
        long daemonTimeoutMilliseconds = DaemonTimeoutMilliseconds;
        // False: init starts no thread; tests run the cycle with config_changed().
        bool startThread = true;
        // The daemon's command socket; empty: the standard path below the installation root.
        std::string socketPath;
    };

    AVClientConnect();
    explicit AVClientConnect(Options options);
    ~AVClientConnect() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    bool is_installed() override { return true; }

    bool sync_setting() override;
    bool update_setting(const ConfRespMsg& answer) override;
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }

    // One cycle on the caller's thread.
    void config_changed();
    void RetrieveLocalJobStatus();
    void UpdateLocalJob();
    void RetrieveSignatureUpdateSetting();
    void RetrieveSignatureUpdateStatus();
    void stable_config_changed();
    void soa_config_changed();

    // Pushes the agent's status (group CSTA) to the daemon.
    void send_status();

    bool updateStableSetting(const ConfCommonStableMsg& stable);
    bool updateVolatileSetting(const ConfCommonVolatileMsg& settings);
    bool updateSOASetting(const ConfModuleAvMsg& av);
    bool updateSOSSetting(const ConfModuleAvMsg& av);
    static void ImportJobSetting(const std::shared_ptr<VELTRA::ISettings>& job, const JobConfigMsg& config,
                                 const ScanProfileMsg& profile);
    // An empty job: job, scan-profile and job-status parts.
    static std::shared_ptr<VELTRA::ISettings> NewJob();
    // A password as it is stored: the scrambled form the readers unscramble. A value that
    // already is in that form is kept; a plain one is scrambled (never twice).
    static std::string StoredSecret(const std::string& value);
    // "ExcludePaths" without the server's markers ("X>", a capital letter, ">").
    static std::string StripExcludeMarkers(const std::string& paths);

    bool configApplied() const { return m_configApplied; }
    JobMap serverJobs() const;
    JobMap localJobs() const;

private:
    std::string socketPath() const;
    // A connector for one call into the daemon: the relay's time-out and stop signal.
    std::unique_ptr<VELTRA::VLAVClientConnector> daemon() const;

    const Options m_options;
    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settingsManager;
    std::shared_ptr<VELTRA::AbortSignal> m_stopSignal = std::make_shared<VELTRA::AbortSignal>();
    std::unique_ptr<AVClientConnectRunnable> m_runnable;
    JobMap m_serverJobs;
    JobMap m_localJobs;
    mutable std::mutex m_jobsMutex;
    std::atomic<bool> m_configReceived{false};
    std::atomic<bool> m_configApplied{false};
    Poco::Thread m_thread{"AVClientConnect"};
    Poco::Logger& m_logger;
};

} // namespace B2B
