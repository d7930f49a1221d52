// The sessions of a managed machine would take the signatures from the management server; they
// need the management-server connection service, which this build does not have yet.
#include "vlavupdate/QORUpdate.h"

#include "qorupdate/AUpdateBase.h"

std::unique_ptr<VELTRA::AUpdateBase> QORUpdate::managementSession(bool)
{
    m_logger.error("Signature updates from the management server are not available yet. Aborting.");
    return nullptr;
}
