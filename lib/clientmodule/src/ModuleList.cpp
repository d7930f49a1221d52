/*
 * Both functions scan the caller's list in order without locking, so it must not change meanwhile.
 */
#include "clientmodule/ModuleList.h"

std::shared_ptr<IClientModule> FindModule(const std::vector<std::shared_ptr<IClientModule>>& modules,
                                          unsigned int id)
{
    for (const auto& module : modules)
        if (module->get_type_id() == id)
            return module;
    return {};
}

void NotifyModules(const std::vector<std::shared_ptr<IClientModule>>& modules, unsigned int from, unsigned int to,
                   REASON_ENUM reason, void* data)
{
    for (const auto& module : modules) {
        const unsigned int type = module->get_type_id();
        // A nonzero `to` may equal `from`; without a match nobody is told. With `to` 0 and `from`
        // 7, every module of type 7 is skipped, not just the sender.
        if (to != 0) {
            if (type == to) {
                module->settings_changed(from, reason, data);
                return;
            }
        } else if (type != from) {
            module->settings_changed(from, reason, data);
        }
    }
}
