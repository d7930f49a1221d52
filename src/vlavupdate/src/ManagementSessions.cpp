// The sessions of a managed machine: its engines' signatures come from the management server.
#include "vlavupdate/QORUpdate.h"

#include "vlavupdate/BDUpdateSslSocketSession.h"
#include "vlavupdate/VLUpdateSslSocketSession.h"

#include <Poco/Format.h>

std::unique_ptr<VELTRA::AUpdateBase> QORUpdate::managementSession(bool ownEngine)
{
    // Only the names of missing values are logged, never the values.
    for (const char* name : {"MachineGUID", "AccessKey", "Token"}) {
        if (setting(name).empty()) {
            m_logger.error(Poco::format("%s of this machine is not set. Aborting the update from the management server.",
                                        std::string(name)));
            return nullptr;
        }
    }
    std::unique_ptr<VELTRA::AUpdateBase> session;
    if (ownEngine)
        session = std::make_unique<VELTRA::VLUpdateSslSocketSession>();
    else
        session = std::make_unique<VELTRA::BDUpdateSslSocketSession>();
    session->setHQSServer(setting("HQSServer"));
    session->setMachineGUID(setting("MachineGUID"));
    session->setAccessKey(setting("AccessKey"));
    session->setToken(setting("Token"));
    return session;
}
