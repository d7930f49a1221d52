#include "vlavclientd/PgmUpdate.h"

#include "vlavclientd/ClientIds.h"

#include <Poco/Format.h>


PgmUpdate::PgmUpdate() : m_logger(Poco::Logger::get("AVClient.PgmUpdate")) {}

void PgmUpdate::init(IHost* host)
{
    m_host = host;
    m_logger.information("PUPD module initialised");
}

void PgmUpdate::stop() { m_logger.information("PUPD module stopped"); }

unsigned int PgmUpdate::get_type_id() { return VELTRA::ModuleId::PUPD; }

void PgmUpdate::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    m_logger.information(Poco::format("PUPD module notified by %s, reason %d", VELTRA::FourCharText(from),
                                      static_cast<int>(reason)));
}

