#pragma once
// The TCP side of a remote scan server: opens the light agents' key databases,
// binds the configured address (trying the following ports when it is taken),
// records the bound address in the default profile, accepts TLS-PSK connections and
// drives the pool's poll and clean threads. Connections with a waiting request go to the dispatcher (the scan
// server's connection queue).
#include "iobasescan/SocketPool.h"
#include "iobasescan/TLSPSKServerSocket.h"

#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Task.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

class RemoteServerTask;

class RemoteServerTaskPollRunnable : public Poco::Runnable {
public:
    RemoteServerTaskPollRunnable(RemoteServerTask* owner, SocketPool& pool)
        : m_owner(owner), m_pool(pool) {}
    void run() override;
    void cancel() { m_running = false; }

private:
    RemoteServerTask* m_owner;
    SocketPool& m_pool;
    std::atomic<bool> m_running{true};
};

class RemoteServerTaskCleanRunnable : public Poco::Runnable {
public:
    RemoteServerTaskCleanRunnable(RemoteServerTask* owner, SocketPool& pool)
        : m_owner(owner), m_pool(pool) {}
    void run() override;
    void cancel() { m_running = false; }

private:
    RemoteServerTask* m_owner;
    SocketPool& m_pool;
    std::atomic<bool> m_running{true};
};

class RemoteServerTask : public Poco::Task {
public:
    using Dispatch = std::function<void(std::shared_ptr<Socket>)>;

    static const std::string DefaultAddress;         // "0.0.0.0:4000"
    static const std::string PassPhraseKey;          // "RemoteServer.ClientKeyPassword"
    static constexpr long NetworkCheckPauseMs = 5000; // configured address on no interface (yet)
    static constexpr int BindAttempts = 101;          // the configured port and the next 100
    static constexpr long BindPauseMs = 1;
    static constexpr int Backlog = 128;
    static constexpr long AcceptPollMs = 100;
    static constexpr long PoolPeriodMs = 100;         // poll and clean threads
    // Pause of accepting after an accept failed for lack of file descriptors.
    static constexpr long DescriptorPauseMs = 100;

    struct Options {
        long networkCheckPauseMs = NetworkCheckPauseMs;
        long poolPeriodMs = PoolPeriodMs;
        long descriptorPauseMs = DescriptorPauseMs;
        TLSPSKServerSocket::Options server;
        SocketPool::Clock poolClock;
    };

    explicit RemoteServerTask(Dispatch dispatch);
    RemoteServerTask(Dispatch dispatch, Options options);
    ~RemoteServerTask() override;

    void runTask() override;

    static bool CheckNetworkInterfaceAvailable(std::string addressAndPort, int& count);
    static std::string IncrementPort(std::string addressAndPort);

    // The address bound; empty until the server listens.
    std::string ListeningAddress();
    void dispatch(std::shared_ptr<Socket> socket);
    long poolPeriodMs() const { return m_options.poolPeriodMs; }

private:
    Dispatch m_dispatch;
    Options m_options;
    Poco::Logger& m_logger;
    std::mutex m_addressLock;
    std::string m_listening;
};

} // namespace VELTRA
