#pragma once
// The module "HQSC": the agent's connection to the management server and the
// synchronisation cycle that drives the whole agent. Its thread wakes every minute, opens
// the connection anew when needed (first wake, server address changed or unreadable, a
// server change reported by the relay), and, when a synchronisation is due, posts the
// machine information, lets every other module synchronise (sync_setting, in the host's
// module order) and runs the configuration exchange. A synchronisation is due at the first
// wake, after every (re)opening, after a failed or requested one, and otherwise every
// sync_interval_seconds of the server (60 until it sends one), rounded up to whole minutes.
//
// Other modules borrow the connection through Connection() (a new wrapper at each call,
// sharing the session) and steer the module through settings_changed, on their own
// threads: reason 1 from the light agent or remote scan server forces a synchronisation at
// the next wake, reason 1 from the program update sends the machine information at once,
// reason 6 reopens the connection at the next wake.
//
// Every request to the server has the session's time-out (30 s for connecting, sending
// and each receive, once each); stop() ends a request under way at once, whichever
// thread makes it.
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/IConfigurationExchange.h"

#include "b2bconnect/HQSSrvConnection.h"
#include "b2bconnect/HqsConnectWrapper.h"
#include "clientmodule/IClientModule.h"
#include "clientmodule/ISettingsManager.h"

#include "linux.pb.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace B2B {

using MachineInfoMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::MachineInfoMsg;
using ModuleType = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ModuleType;

class HQSConnect;

class HQSConnectRunnable : public Poco::Runnable {
public:
    HQSConnectRunnable(HQSConnect& module, long wakeMilliseconds);
    void run() override;
    void cancel();

private:
    HQSConnect& m_module;
    const long m_wakeMilliseconds;
    Poco::Event m_event{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> m_running{true};
};

class HQSConnect : public IClientModule, public IB2BModule {
public:
    static const std::string MachinePath; // "veltra/hqs/api/linux/machine"
    // The time between two wakes; each wake counts as this much towards the interval.
    static constexpr long WakeMilliseconds = 60000;
    static constexpr int WakeSeconds = 60;
    // The key of b2bclient.ini that replaces the real wait between wakes, and its floor.
    static const std::string WakeKey; // "SyncWakeMilliSeconds"
    static constexpr long MinimumWakeMilliseconds = 100;
    static constexpr int DefaultSyncIntervalSeconds = 60;
    // The key of b2bclient.ini that replaces the sessions' time-out (tests of the whole
    // program), and its floor.
    static const std::string ServerTimeoutKey; // "ServerTimeoutMilliSeconds"
    static constexpr long MinimumServerTimeoutMilliseconds = 100;
    // The agent's plug-in modules whose installation the machine information reports.
    static const std::map<unsigned int, ModuleType> _modules;

    using ExchangeFactory = std::function<std::unique_ptr<IConfigurationExchange>(IHost*)>;
    struct Options {
        // Makes the configuration exchange at init; none: the conf_holder.
        ExchangeFactory exchange;
        // The real wait between wakes (tests shorten it; the counting stays per minute).
        long wakeMilliseconds = WakeMilliseconds;
        // False: init starts no thread and tests drive the wakes with pass().
        bool startThread = true;
        // The time-out of the sessions to the server.
        long serverTimeoutMilliseconds = VELTRA::HQSSrvConnection::DefaultTimeoutSeconds * 1000L;
    };

    HQSConnect();
    explicit HQSConnect(Options options);
    ~HQSConnect() override;

    // IClientModule
    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;

    // IB2BModule
    bool sync_setting() override;
    bool update_setting(const ConfRespMsg& answer) override;
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override;

    // One wake of the module's thread (steps before the wait).
    void pass();
    bool open_connection();
    bool send_machine_info(VELTRA::HQSSrvConnection* connection);
    void QuerySystemInfo(MachineInfoMsg& message) const;
    void QueryNetworkInfo(MachineInfoMsg& message) const;

    int syncInterval() const { return m_syncInterval; }
    bool connected() const { return m_connected; }
    bool lastSyncOk() const { return m_lastSyncOk; }

private:
    // The module's own session, read under the connection lock.
    std::shared_ptr<VELTRA::HQSSrvConnection> connection() const;
    // The options of a session to the server named `name`.
    VELTRA::HQSSrvConnection::Options sessionOptions(const std::string& name) const;

    const Options m_options;
    long m_serverTimeoutMilliseconds;
    std::shared_ptr<VELTRA::AbortSignal> m_stopSignal = std::make_shared<VELTRA::AbortSignal>();
    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settingsManager;
    std::unique_ptr<IConfigurationExchange> m_exchange;

    // Replaced by open_connection on the module thread, read from other threads.
    mutable std::mutex m_connectionLock;
    std::shared_ptr<VELTRA::HQSSrvConnection> m_connection;
    std::shared_ptr<VELTRA::HqsConnectWrapper> m_wrapper;
    Poco::Net::SocketAddress m_address;
    std::string m_serverName;

    std::atomic<bool> m_lastSyncOk{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_forceSync{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_syncInterval{DefaultSyncIntervalSeconds};
    int m_timeSinceLastSync = 0;

    std::unique_ptr<HQSConnectRunnable> m_runnable;
    Poco::Thread m_thread{"HQSConnect"};
    Poco::Logger& m_logger;
};

} // namespace B2B
