#pragma once
// How a host finds a module by type id and delivers a settings-change notice; the same
// rules for the client daemon and the management agent.
#include "clientmodule/IClientModule.h"

#include <memory>
#include <vector>

// The first module of that type id; empty when none has it.
std::shared_ptr<IClientModule> FindModule(const std::vector<std::shared_ptr<IClientModule>>& modules,
                                          unsigned int id);

// `to` 0: settings_changed on every module whose type is not `from`, in list order;
// otherwise on the first module of type `to` alone. Runs on the caller's thread.
void NotifyModules(const std::vector<std::shared_ptr<IClientModule>>& modules, unsigned int from, unsigned int to,
                   REASON_ENUM reason, void* data);
