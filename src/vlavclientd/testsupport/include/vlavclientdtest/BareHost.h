/*
 * Answers host calls with fixed results around the one settings manager it shares with its
 * creator: module lookups find nothing, notifications report success, and the thread pool is
 * Poco's process-wide default.
 */
#pragma once
// A host with a settings manager and no modules, for driving one piece of the daemon.
#include "vlavclientd/IHost.h"
#include "vlavclientd/ISettingsManager.h"

#include <Poco/Exception.h>

class BareHost : public IHost {
public:
    explicit BareHost(std::shared_ptr<ISettingsManager> settings) : m_settings(std::move(settings)) {}
    std::shared_ptr<ISettingsManager> get_settings_manager() override { return m_settings; }
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int) override { return {}; }
    bool notify_modules(unsigned int, unsigned int, REASON_ENUM, void*) override { return true; }
    // Throws because there is no task manager to return a reference to.
    Poco::TaskManager& GlobalTaskManager() override { throw Poco::NotImplementedException(); }
    Poco::ThreadPool& GlobalThreadPool() override { return Poco::ThreadPool::defaultPool(); }
    std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>&) override { return 0; }

private:
    std::shared_ptr<ISettingsManager> m_settings;
};
