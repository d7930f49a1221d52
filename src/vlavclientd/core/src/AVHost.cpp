/*
 * Brings up and takes down what the daemon's modules share: settings, scheduler, thread pool and
 * the modules themselves. InitModules() must run before start(), which only starts the scheduler
 * it created; stop() takes everything down again. Two lists guarded by one lock track the modules:
 * those created and those whose init() has returned. Calls into modules work on copies of these
 * lists, so no module code runs under the lock.
 */
#include "vlavclientd/AVHost.h"

#include "vlavclientd/SettingsManager.h"
#include "clientmodule/ModuleList.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlutil/SystemPath.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/Util/Application.h>

#include <stdexcept>

const std::string AVHost::_s_sVersion = VELTRA::PACKAGE_VERSION;

// The delegated constructor clears m_useRegistry; setting it here makes InitModules() take the
// registered factories instead of the empty list.
AVHost::AVHost() : AVHost({}, std::make_shared<SettingsManager>()) { m_useRegistry = true; }

AVHost::AVHost(std::vector<module_factory_fn> factories, std::shared_ptr<ISettingsManager> settings)
    : m_pool(PoolMinThreads, PoolMaxThreads, PoolIdleSeconds),
      m_settings(std::move(settings)),
      m_factories(std::move(factories)),
      m_useRegistry(false),
      m_logger(Poco::Logger::get("AVClient.AVHost"))
{
}

AVHost::~AVHost()
{
    // stop() resets the scheduler and empties the lists, so nothing is stopped twice. After an
    // InitModules() that threw midway, the scheduler still exists and the modules initialised so
    // far are stopped here.
    if (m_scheduler || !initialisedModules().empty())
        stop();
}

std::string AVHost::version()
{
    // A build on "Mar 12 2024" yields "2024.03.12"; if parsing fails, the compiler's spelling
    // stays.
    std::string date = __DATE__;
    try {
        int tz = 0;
        Poco::DateTime built = Poco::DateTimeParser::parse("%b %e %Y", date, tz);
        date = Poco::DateTimeFormatter::format(built, "%Y.%m.%d");
    } catch (const Poco::Exception&) {
    }
    return _s_sVersion + " (" + date + ")";
}

bool AVHost::InitModules()
{
    if (m_settings)
        m_settings->Init();
    m_logger.information("AVHost::InitModules() vlavclientd started");
    if (m_logger.warning()) {
        std::string command = "vlavclientd";
        try {
            command = Poco::Util::Application::instance().commandName();
        } catch (...) {
        }
        m_logger.warning(Poco::format("Running %s v%s, Build date: %s %s", command, VELTRA::PACKAGE_VERSION,
                                      std::string(__DATE__), std::string(__TIME__)));
    }
    m_scheduler = std::make_unique<VELTRA::Scheduler>();
    const auto factories = m_useRegistry ? module_registry::get().factories() : m_factories;
    std::vector<std::shared_ptr<IClientModule>> created;
    for (auto factory : factories)
        created.emplace_back(factory());
    {
        // All modules are listed before the first init(), so an init() can look up any other
        // module, though that one may not be initialised yet.
        std::lock_guard<std::mutex> lock(m_modulesLock);
        m_modules = created;
    }
    for (auto& module : created) {
        module->init(this);
        // Taken only after init() has returned: the mutex is not recursive, so an init() that
        // looks up a module would deadlock under it. A module whose init() throws is never listed,
        // and stop() leaves it out.
        std::lock_guard<std::mutex> lock(m_modulesLock);
        m_initialised.push_back(module);
    }

    const std::string share = Veltra::SystemPath("/usr/local/share/");
    if (!Poco::File(share).exists()) {
        m_logger.information(Poco::format("InitModules creating directory: %s", share));
        Poco::File(share).createDirectories();
    }
    const std::string database = Veltra::SystemPath("/usr/local/share/ScanReport.db");
    if (!Poco::File(database).exists()) {
        m_logger.information(Poco::format("InitModules creating file: %s", database));
        Poco::File(database).createFile();
    }
    const std::string quarantine = Veltra::SystemPath("/private/var/veltra/qpath/");
    if (!Poco::File(quarantine).exists()) {
        m_logger.information(Poco::format("InitModules creating directory: %s", quarantine));
        Poco::File(quarantine).createDirectories();
    }
    return true;
}

void AVHost::start()
{
    m_logger.information(Poco::format("poco default thread Pool size = %d", m_pool.capacity()));
    if (m_scheduler)
        m_scheduler->start();
}

void AVHost::stop()
{
    // A firing waits in a call to a hung peer: the scheduler's stop would wait with it.
    m_stopSignal->raise();
    if (m_scheduler)
        m_scheduler->stop();
    // Reverse order of initialisation: A, B, C are stopped as C, B, A. This copy also keeps the
    // modules alive until stop() returns, although the lists are cleared below.
    const auto initialised = initialisedModules();
    for (auto it = initialised.rbegin(); it != initialised.rend(); ++it)
        (*it)->stop();
    {
        std::lock_guard<std::mutex> lock(m_modulesLock);
        m_initialised.clear();
        m_modules.clear();
    }
    if (m_settings)
        m_settings->Stop();
    // Work still running on the pool may use the scheduler or the settings, so both are released
    // only after it has ended.
    m_pool.joinAll();
    m_scheduler.reset();
    m_settings.reset();
    m_logger.information("Stopped vlavclientd");
}

VELTRA::Scheduler* AVHost::GlobalScheduler()
{
    // True before InitModules() and after stop(); a pointer handed out earlier dangles once stop()
    // has run.
    if (!m_scheduler) {
        m_logger.error("No scheduler to return - will throw.");
        throw std::invalid_argument("_scheduler is nullptr");
    }
    return m_scheduler.get();
}

std::shared_ptr<ISettingsManager> AVHost::get_settings_manager() { return m_settings; }

std::vector<std::shared_ptr<IClientModule>> AVHost::initialisedModules() const
{
    std::lock_guard<std::mutex> lock(m_modulesLock);
    return m_initialised;
}

std::shared_ptr<IClientModule> AVHost::get_module_from_id(unsigned int id)
{
    std::lock_guard<std::mutex> lock(m_modulesLock);
    return FindModule(m_modules, id);
}

bool AVHost::notify_modules(unsigned int from, unsigned int to, REASON_ENUM reason, void* data)
{
    // Reaches only modules whose init() has returned, so a notification sent during start-up
    // misses the later ones.
    NotifyModules(initialisedModules(), from, to, reason, data);
    return true;
}

Poco::TaskManager& AVHost::GlobalTaskManager()
{
    throw Poco::NotImplementedException("Don't use GlobalTaskManager. Make your own.");
}

Poco::ThreadPool& AVHost::GlobalThreadPool() { return m_pool; }

std::size_t AVHost::getAllModules(std::vector<std::shared_ptr<IClientModule>>& out)
{
    std::lock_guard<std::mutex> lock(m_modulesLock);
    // Appends without clearing `out`, and the result counts only the host's modules: with 2
    // entries in `out` and 3 modules, `out` ends with 5 and 3 is returned.
    out.insert(out.end(), m_modules.begin(), m_modules.end());
    return m_modules.size();
}
