#pragma once
// The management agent's host: owns the settings manager and the modules, creates the
// modules from the factories of the module registry, initialises them in registration
// order (each may start its own thread there), lets them find one another by type id,
// delivers settings-change notices between them, and stops them in the same order. Before
// it stops the first module it raises its stop signal, which ends every call to a peer
// that a module's thread is making (StopSignal in IB2BModule.h).
#include "clientmodule/IHost.h"
#include "clientmodule/ISettingsManager.h"
#include "clientmodule/ModuleRegistry.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/Logger.h>
#include <Poco/TaskManager.h>
#include <Poco/ThreadPool.h>

#include <memory>
#include <mutex>
#include <vector>

namespace B2B {

class B2BHost : public IHost {
public:
    static constexpr int PoolMinThreads = 2;
    static constexpr int PoolMaxThreads = 16;
    static constexpr int PoolIdleSeconds = 60;
    // Added to the pool's capacity by start().
    static constexpr int StartCapacityIncrease = 40;

    // The factories of the process-wide module registry and the agent's SettingsManager.
    B2BHost();
    // Explicit factories and settings manager (tests).
    B2BHost(std::vector<module_factory_fn> factories, std::shared_ptr<ISettingsManager> settings);
    // Stops the modules when stop() was not called.
    ~B2BHost() override;
    B2BHost(const B2BHost&) = delete;
    B2BHost& operator=(const B2BHost&) = delete;

    // Builds the settings groups, then creates every module and initialises them one after
    // the other. An exception of the settings manager or of a module's init leaves here;
    // the modules initialised before it are running and stop() ends them.
    bool InitModules();
    void start();
    // Stops every initialised module in initialisation order, then the task manager and
    // the thread pool, and releases the modules.
    void stop();

    std::shared_ptr<ISettingsManager> get_settings_manager() override;
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) override;
    bool notify_modules(unsigned int from, unsigned int to, REASON_ENUM reason, void* data) override;
    Poco::TaskManager& GlobalTaskManager() override;
    Poco::ThreadPool& GlobalThreadPool() override;
    std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>& out) override;

    const std::shared_ptr<VELTRA::AbortSignal>& stopSignal() const { return m_stopSignal; }

private:
    std::vector<std::shared_ptr<IClientModule>> initialised() const;

    Poco::TaskManager m_taskManager;
    Poco::ThreadPool m_pool;
    std::vector<std::shared_ptr<IClientModule>> m_modules;
    std::vector<std::shared_ptr<IClientModule>> m_initialised;
    // Guards m_initialised: module threads notify while later modules are initialised.
    mutable std::mutex m_initialisedLock;
    std::shared_ptr<ISettingsManager> m_settings;
    const std::shared_ptr<VELTRA::AbortSignal> m_stopSignal = std::make_shared<VELTRA::AbortSignal>();
    std::vector<module_factory_fn> m_factories;
    bool m_useRegistry = false;
    bool m_stopped = false;
    Poco::Logger& m_logger;
};

} // namespace B2B
