#pragma once
// The agent's part in the remote-scan-server role (module "RSSR"): it finds the role by
// asking the local scan server for its remote listening address and marks the machine in
// the connection file, registers it with the management server and reports its port and
// remote-scan statistics, writes the light agents' client keys that the server hands out
// into the client-key database and tells the scan server to re-read it, and asks for an
// early synchronisation when a light agent failed to connect (new keys arrive sooner).
#include "vlb2bclientd/RoleModule.h"

#include "remotescanserver.pb.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace B2B {

using RemoteScanServerMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::LightAgent::RemoteScanServerMsg;

class RemoteScanServerConnect : public RoleModule {
public:
    // The statistics are cleared in every this many cycles (about hourly).
    static constexpr int ClearEveryCycles = 60;
    static const char* const ConfigPath;    // "veltra/hqs/api/linux/remotescanserver/config"
    static const char* const StatusPath;    // "veltra/hqs/api/linux/remotescanserver/status"
    static const char* const StatisticPath; // "veltra/hqs/api/linux/remotescanserver/statistic"
    static constexpr unsigned int RemoteScanServerClientType = 7;

    struct Options : RoleModule::Options {
        std::function<std::time_t()> clock;
    };

    RemoteScanServerConnect();
    explicit RemoteScanServerConnect(Options options);
    ~RemoteScanServerConnect() override;

    unsigned int get_type_id() override;
    bool is_installed() override;
    bool sync_setting() override;
    bool update_setting(const ConfRespMsg& answer) override;

    // One cycle of the module's thread; `count` is the cycle counter, updated.
    void pass(int& count) override;
    void CheckIfLightAgentMode();
    void CheckIfNewComer();
    void CheckStatistics(bool clear);
    bool SetSetting();
    bool RegisterRSS();
    bool PostRSSStatus();
    bool PostRSSStatistic();
    bool UpdateRemoteScanServerSetting(const RemoteScanServerMsg& message);

    unsigned int port() const { return _remoteScanServerPort; }
    bool keyListPending() const { return _keyListPending; }

private:
    const Options m_options;
    std::atomic<bool> _keyListPending{false};
    std::atomic<bool> _installed{false};
    std::atomic<bool> _registered{false};
    std::atomic<bool> _remoteScanFailed{true};
    std::atomic<unsigned int> _remoteScanServerPort{0};
    // The statistics, the server's interval and the key list, shared by both threads.
    std::mutex m_lock;
    ScanStatistics m_statistics;
    unsigned int _unknownClientSyncInterval = 0;
    std::time_t _lastConfigTime = 0;
    // One element per light agent; like the settings list it stands for, it always holds
    // at least one (empty) element. Replaced whole, never changed in place.
    std::shared_ptr<const std::vector<VELTRA::LightAgentClientStorage::ClientKey>> _keyList;
};

} // namespace B2B
