#include "vlavclientd/ScanPack.h"

#include "vlavclientd/ClientIds.h"

#include <Poco/Format.h>


ScanPack::ScanPack() : m_logger(Poco::Logger::get("AVClient.ScanPack")) {}

void ScanPack::init(IHost* host)
{
    m_host = host;
    m_logger.information("SCOS module initialised");
}

void ScanPack::stop() { m_logger.information("SCOS module stopped"); }

unsigned int ScanPack::get_type_id() { return VELTRA::ModuleId::SCOS; }

void ScanPack::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    m_logger.information(Poco::format("SCOS module notified by %s, reason %d", VELTRA::FourCharText(from),
                                      static_cast<int>(reason)));
}

