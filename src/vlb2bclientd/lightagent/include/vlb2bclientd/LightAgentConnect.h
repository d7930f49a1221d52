#pragma once
// The agent's part in the light-agent role (module "LIAG"): a light agent's scan server
// scans nothing itself, its first engine is the remote engine library, which has every
// file scanned by a remote scan server. The module recognises the role from the scan
// profile file and marks the machine in the connection file, registers it with the
// management server, writes the remote scan servers the server hands out into both files
// (and has the scan server reload its profiles), keeps the machine's own client key in
// the client-key database, and reports its connection status and scan statistics.
#include "vlb2bclientd/RoleModule.h"

#include "lightagent.pb.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace B2B {

using LightAgentMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::LightAgent::LightAgentMsg;

class LightAgentConnect : public RoleModule {
public:
    static constexpr int ClearEveryCycles = 60;
    static const std::string RemoteEngineLibrary; // "libvlremoteengine.so"
    static const char* const ConfigPath;          // "veltra/hqs/api/linux/lightagent/config"
    static const char* const StatusPath;          // "veltra/hqs/api/linux/lightagent/status"
    static const char* const StatisticPath;       // "veltra/hqs/api/linux/lightagent/statistic"
    static constexpr unsigned int LightAgentClientType = 6;

    using Options = RoleModule::Options;

    struct Server {
        std::string address;
        unsigned int port = 0;
    };

    LightAgentConnect();
    explicit LightAgentConnect(Options options);
    ~LightAgentConnect() override;

    unsigned int get_type_id() override;
    bool is_installed() override;
    bool sync_setting() override;
    bool update_setting(const ConfRespMsg& answer) override;

    // One pass of the worker; `count` is the pass counter, updated.
    void pass(int& count) override;
    void CheckIfLightAgentMode();
    void CheckIfConnectionError();
    void CheckStatistics(bool clear);
    bool set_setting();
    bool SetLightAgentSettingInHqsCfg();
    bool SetLightAgentSettingInVlavIni();
    bool UpdateLightAgentSetting(const LightAgentMsg& message);
    bool RegisterLA();
    bool PostLAStatus();
    bool PostLAStatistic();

    bool settingsPending() const { return m_settingsPending; }

private:
    // "address:port" entries joined by ";", leaving out empty addresses and port 0.
    std::string serverListText();
    std::string serverList();

    std::atomic<bool> m_settingsPending{false};
    std::atomic<bool> m_lightAgentMode{false};
    std::atomic<bool> m_configured{false};
    std::atomic<bool> m_connectionError{false};
    std::atomic<bool> m_statusChanged{true};
    // Guards the server list, the two settings and the statistics, which both threads use.
    std::mutex m_lock;
    std::string m_serverList;
    // Always at least one (at first empty) element, like the settings list it stands for;
    // replaced whole, never changed in place.
    std::shared_ptr<const std::vector<Server>> m_remoteServers;
    VELTRA::LightAgentClientStorage::ClientKey m_clientKey;
    ScanStatistics m_statistics;
};

} // namespace B2B
