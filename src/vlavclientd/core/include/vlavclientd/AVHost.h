#pragma once
// The client daemon's host: owns the modules, the settings manager, the scheduler and a
// thread pool offered to the modules; creates, initialises, starts and stops the
// modules and routes settings-change notices between them. Before it stops the scheduler
// and the first module it raises its stop signal, which ends every call to a peer that a
// module's thread is still waiting in (PeerCallLimits).
#include "vlavclientd/IHost.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/ModuleRegistry.h"
#include "vlavclientd/Scheduler.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/Logger.h>
#include <Poco/ThreadPool.h>

#include <memory>
#include <string>
#include <mutex>
#include <vector>

class AVHost : public IHost {
public:
    static constexpr int PoolMinThreads = 5;
    static constexpr int PoolMaxThreads = 60;
    static constexpr int PoolIdleSeconds = 60;

    static const std::string _s_sVersion;

    // The factories of the process-wide module registry and a SettingsManager.
    AVHost();
    // Explicit factories and settings manager (tests).
    AVHost(std::vector<module_factory_fn> factories, std::shared_ptr<ISettingsManager> settings);
    ~AVHost() override;

    bool InitModules();
    void start();
    void stop();
    // Throws std::invalid_argument when there is no scheduler.
    VELTRA::Scheduler* GlobalScheduler();
    static std::string version();
    // Raised by stop(); the modules hand it to the sockets of their calls to peers.
    const std::shared_ptr<VELTRA::AbortSignal>& stopSignal() const { return m_stopSignal; }

    std::shared_ptr<ISettingsManager> get_settings_manager() override;
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) override;
    bool notify_modules(unsigned int from, unsigned int to, REASON_ENUM reason, void* data) override;
    Poco::TaskManager& GlobalTaskManager() override;
    Poco::ThreadPool& GlobalThreadPool() override;
    std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>& out) override;

private:
    Poco::ThreadPool m_pool;
    // The command socket opens while later modules are still being initialised, so
    // commands can look up and notify modules from other threads during InitModules:
    // both lists are read and changed under this lock, and modules are called outside it.
    mutable std::mutex m_modulesLock;
    std::vector<std::shared_ptr<IClientModule>> m_modules;
    std::vector<std::shared_ptr<IClientModule>> m_initialised;
    std::vector<std::shared_ptr<IClientModule>> initialisedModules() const;
    std::unique_ptr<VELTRA::Scheduler> m_scheduler;
    std::shared_ptr<ISettingsManager> m_settings;
    const std::shared_ptr<VELTRA::AbortSignal> m_stopSignal = std::make_shared<VELTRA::AbortSignal>();
    std::vector<module_factory_fn> m_factories;
    bool m_useRegistry;
    Poco::Logger& m_logger;
};
