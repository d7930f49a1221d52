#include "vlavclientd/SigUpdate.h"

#include "vlavclientd/ClientIds.h"

#include <Poco/Format.h>


SigUpdate::SigUpdate() : m_logger(Poco::Logger::get("AVClient.SigUpdate")) {}

void SigUpdate::init(IHost* host)
{
    m_host = host;
    m_logger.information("SUPD module initialised");
}

void SigUpdate::stop() { m_logger.information("SUPD module stopped"); }

unsigned int SigUpdate::get_type_id() { return VELTRA::ModuleId::SUPD; }

void SigUpdate::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    m_logger.information(Poco::format("SUPD module notified by %s, reason %d", VELTRA::FourCharText(from),
                                      static_cast<int>(reason)));
}

