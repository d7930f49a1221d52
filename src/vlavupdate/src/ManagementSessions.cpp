#include "vlavupdate/QORUpdate.h"

#include "qorupdate/AUpdateBase.h"

std::unique_ptr<VELTRA::AUpdateBase> QORUpdate::managementSession(bool)
{
    m_logger.error("Signature updates from the management server are not available yet. Aborting.");
    return nullptr;
}
