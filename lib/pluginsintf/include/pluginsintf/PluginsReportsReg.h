#pragma once
// The process-wide registry from a report sender name to the creator of its handler.
// It holds the mail handler ("MAILSCAN") and the web-filter handler ("c-icap-report")
// from its creation on, so every lookup finds them whatever the order of static
// initialisation; later entries are added before the command threads start and only
// read afterwards.
#include "pluginsintf/APluginReportsHandler.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

using RepHandlerCreatorFn = std::function<std::shared_ptr<APluginReportsHandler>()>;

// A new handler of class T as the interface.
template <typename T>
std::shared_ptr<APluginReportsHandler> RepHandlerCreator()
{
    return std::make_shared<T>();
}

class PluginsReportsReg {
public:
    static constexpr const char* MailSender = "MAILSCAN";
    static constexpr const char* WebFilterSender = "c-icap-report";

    static PluginsReportsReg& instance();

    void add(const std::string& sender, RepHandlerCreatorFn creator);
    // The creator registered for the sender; empty when there is none.
    RepHandlerCreatorFn find(const std::string& sender) const;
    // A new handler for the sender; empty when none is registered or the creator gave none.
    std::shared_ptr<APluginReportsHandler> create(const std::string& sender) const;

private:
    PluginsReportsReg();

    mutable std::mutex m_mutex;
    std::map<std::string, RepHandlerCreatorFn> m_creators;
};

} // namespace VELTRA
