/*
 * Keeps handler creators by sender name behind one mutex; create() builds on find(), which hands
 * out a copy.
 */
#include "pluginsintf/PluginsReportsReg.h"

#include "pluginsintf/VLICAPReportHandler.h"
#include "pluginsintf/VLSpamReportHandler.h"

namespace VELTRA {

PluginsReportsReg& PluginsReportsReg::instance()
{
    static PluginsReportsReg registry;
    return registry;
}

PluginsReportsReg::PluginsReportsReg()
{
    m_creators[MailSender] = &RepHandlerCreator<VLSpamReportHandler>;
    m_creators[WebFilterSender] = &RepHandlerCreator<VLICAPReportHandler>;
}

void PluginsReportsReg::add(const std::string& sender, RepHandlerCreatorFn creator)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second add for the same sender replaces its creator, even a built-in one.
    m_creators[sender] = std::move(creator);
}

RepHandlerCreatorFn PluginsReportsReg::find(const std::string& sender) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_creators.find(sender);
    return it == m_creators.end() ? RepHandlerCreatorFn() : it->second;
}

std::shared_ptr<APluginReportsHandler> PluginsReportsReg::create(const std::string& sender) const
{
    // The mutex is free again once find() returns, so a creator may itself call the registry
    // without deadlock.
    const RepHandlerCreatorFn creator = find(sender);
    return creator ? creator() : nullptr;
}

} // namespace VELTRA
