#pragma once
// What a module of the client daemon or of the management agent gets from its host.
#include "clientmodule/IClientModule.h"

#include <Poco/TaskManager.h>
#include <Poco/ThreadPool.h>

#include <memory>
#include <vector>

class ISettingsManager;

class IHost {
public:
    virtual ~IHost() = default;
    virtual std::shared_ptr<ISettingsManager> get_settings_manager() = 0;
    // The first created module of that type id; empty when none has it.
    virtual std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) = 0;
    // `to` 0: every module but the sender; otherwise the first module of type `to`.
    virtual bool notify_modules(unsigned int from, unsigned int to, REASON_ENUM reason, void* data) = 0;
    virtual Poco::TaskManager& GlobalTaskManager() = 0;
    virtual Poco::ThreadPool& GlobalThreadPool() = 0;
    // Appends every created module; returns how many were appended.
    virtual std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>& out) = 0;
};
