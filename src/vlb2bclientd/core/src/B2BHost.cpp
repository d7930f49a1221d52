/*
 * Carries the agent's modules from creation to release: InitModules() fills the lists, start()
 * widens the thread pool and stop() empties the lists again. m_modules holds every created module
 * and serves lookups by id; m_initialised holds those whose init() has returned and serves notices
 * and stopping. Only the second list is locked, and it is used through copies.
 */
#include "vlb2bclientd/B2BHost.h"

#include "vlb2bclientd/SettingsManager.h"

#include "clientmodule/FourCharId.h"
#include "clientmodule/ModuleList.h"
#include "vlavclientintf/PackageIdentity.h"

#include <Poco/Format.h>
#include <Poco/Util/Application.h>

namespace B2B {

// The registry is read in InitModules() and not here, so modules may register until then.
B2BHost::B2BHost() : B2BHost({}, std::make_shared<SettingsManager>()) { m_useRegistry = true; }

B2BHost::B2BHost(std::vector<module_factory_fn> factories, std::shared_ptr<ISettingsManager> settings)
    : m_pool(PoolMinThreads, PoolMaxThreads, PoolIdleSeconds),
      m_settings(std::move(settings)),
      m_factories(std::move(factories)),
      m_logger(Poco::Logger::get("B2BHost"))
{
}

B2BHost::~B2BHost()
{
    if (!m_stopped)
        stop();
}

bool B2BHost::InitModules()
{
    m_settings->Init();
    if (m_logger.information()) {
        std::string command = "vlb2bclientd";
        // Without a Poco application in the process instance() throws, and the default name stays.
        try {
            command = Poco::Util::Application::instance().commandName();
        } catch (...) {
        }
        m_logger.information(Poco::format("Running: %s (v%s) - Build date: [%s/%s]", command,
                                          VELTRA::PACKAGE_VERSION, std::string(__DATE__), std::string(__TIME__)));
    }
    const auto factories = m_useRegistry ? module_registry::get().factories() : m_factories;
    // All modules exist before the first init(), so a module can already find a later one by its
    // id there.
    for (auto factory : factories)
        m_modules.emplace_back(factory());
    m_logger.information(Poco::format("%?d modules registered", m_modules.size()));
    for (auto& module : m_modules)
        m_logger.information("Registered module module: " + VELTRA::FourCharText(module->get_type_id()));
    for (auto& module : m_modules) {
        // The lock is not held during init(), so a module may notify others from it. A module
        // whose init() throws is not added and so never stopped.
        module->init(this);
        std::lock_guard<std::mutex> lock(m_initialisedLock);
        m_initialised.push_back(module);
    }
    return true;
}

void B2BHost::start()
{
    // Raises the capacity from 16 to 56 threads; every further call would add another 40.
    m_pool.addCapacity(StartCapacityIncrease);
    m_logger.information(Poco::format("B2BHost::start() poco default thread Pool size = %?d", m_pool.capacity()));
}

void B2BHost::stop()
{
    m_stopped = true;
    m_logger.information("B2BHost::stop() start");
    m_stopSignal->raise();
    for (auto& module : initialised())
        module->stop();
    // Tasks must be told to end before joinAll() waits for them.
    m_taskManager.cancelAll();
    m_pool.stopAll();
    m_taskManager.joinAll();
    {
        std::lock_guard<std::mutex> lock(m_initialisedLock);
        m_initialised.clear();
    }
    m_modules.clear();
    m_logger.information("B2BHost::stop() stop");
}

std::vector<std::shared_ptr<IClientModule>> B2BHost::initialised() const
{
    std::lock_guard<std::mutex> lock(m_initialisedLock);
    return m_initialised;
}

std::shared_ptr<ISettingsManager> B2BHost::get_settings_manager() { return m_settings; }

std::shared_ptr<IClientModule> B2BHost::get_module_from_id(unsigned int id) { return FindModule(m_modules, id); }

bool B2BHost::notify_modules(unsigned int from, unsigned int to, REASON_ENUM reason, void* data)
{
    // The receivers run on the sender's thread, outside the list's lock, so a receiver may
    // notify in turn.
    NotifyModules(initialised(), from, to, reason, data);
    return true;
}

Poco::TaskManager& B2BHost::GlobalTaskManager() { return m_taskManager; }

Poco::ThreadPool& B2BHost::GlobalThreadPool() { return m_pool; }

std::size_t B2BHost::getAllModules(std::vector<std::shared_ptr<IClientModule>>& out)
{
    // Appends to `out` without clearing it and returns the host's own count: two entries before
    // and four modules give six entries and the result 4.
    out.insert(out.end(), m_modules.begin(), m_modules.end());
    return m_modules.size();
}

} // namespace B2B
