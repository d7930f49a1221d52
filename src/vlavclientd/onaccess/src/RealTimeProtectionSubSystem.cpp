#include "vlavclientd/RealTimeProtectionSubSystem.h"

#include "vlavclientd/ClientIds.h"

#include <Poco/Format.h>

namespace VELTRA::RealTimeProtection {
SubSystem::SubSystem() : m_logger(Poco::Logger::get("AVClient.RealTimeProtection.SubSystem")) {}

void SubSystem::init(IHost* host)
{
    m_host = host;
    m_logger.information("SCOA module initialised");
}

void SubSystem::stop() { m_logger.information("SCOA module stopped"); }

unsigned int SubSystem::get_type_id() { return VELTRA::ModuleId::SCOA; }

void SubSystem::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    m_logger.information(Poco::format("SCOA module notified by %s, reason %d", VELTRA::FourCharText(from),
                                      static_cast<int>(reason)));
}
} // namespace VELTRA::RealTimeProtection
