/*
 * Binds every handler to the same named Poco logger, which Poco owns.
 */
#include "pluginsintf/APluginReportsHandler.h"

namespace VELTRA {

APluginReportsHandler::APluginReportsHandler() : m_logger(Poco::Logger::get("vlpluginsintf.APluginReportsHandler")) {}

APluginReportsHandler::~APluginReportsHandler() = default;

} // namespace VELTRA
