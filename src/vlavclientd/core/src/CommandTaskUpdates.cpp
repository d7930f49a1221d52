// The update commands: a signature update the user asks for (SIGUPDATE) or the
// management server orders (SIGUPDATEHQS), and a program update (PGMUPDATE). Each runs the
// update module's entry on this command task's thread; none replies.
#include "vlavclientd/CommandTask.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IUpdateModule.h"

using namespace VELTRA;

namespace {

std::shared_ptr<IClientModule> ModuleOf(IHost* host, unsigned int id)
{
    return host ? host->get_module_from_id(id) : nullptr;
}

} // namespace

void CommandTask::processSigUpdate()
{
    if (!m_settings || (!m_settings->Setting(GroupId::SSUP) && !m_settings->Setting(GroupId::CSUP))) {
        m_logger.error("signature setting is not available.");
        return;
    }
    auto module = ModuleOf(m_host, ModuleId::SUPD);
    if (!module) {
        m_logger.error("signature setting is not available");
        return;
    }
    auto update = std::dynamic_pointer_cast<IUpdateModule>(module);
    if (!update) {
        m_logger.error("update setting is not available");
        return;
    }
    update->Update(IUpdateModule::UserRequest);
}

void CommandTask::processSigUpdateHQS()
{
    if (!m_settings || !m_settings->Setting(GroupId::SSUP))
        return;
    if (auto update = std::dynamic_pointer_cast<IUpdateModule>(ModuleOf(m_host, ModuleId::SUPD)))
        update->Update(IUpdateModule::ManagementServerRequest);
}

void CommandTask::processPgmUpdate()
{
    if (auto update = std::dynamic_pointer_cast<IUpdateModule>(ModuleOf(m_host, ModuleId::PUPD)))
        update->Update(IUpdateModule::UserRequest);
}
