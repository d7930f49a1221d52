#pragma once
// The configuration exchange of a synchronisation: the request listing the agent's modules,
// the management server's answer merged into the kept one, handed to every module's
// update_setting and saved. The connection module owns one and runs it last in every
// synchronisation.
#include "b2bconnect/HQSSrvConnection.h"

#include <Poco/Logger.h>

namespace B2B {

class IConfigurationExchange {
public:
    virtual ~IConfigurationExchange() = default;
    // Loads the kept answer; true when one was loaded.
    virtual bool Init() = 0;
    // One exchange over `connection`; true when an answer was received, parsed, handed to
    // the modules and saved.
    virtual bool Update(VELTRA::HQSSrvConnection* connection) = 0;
};

// The agent without a configuration exchange: nothing kept, every exchange fails, so the
// connection module synchronises again at every wake.
class NoConfigurationExchange : public IConfigurationExchange {
public:
    bool Init() override { return false; }
    bool Update(VELTRA::HQSSrvConnection*) override
    {
        Poco::Logger::get("Conf").warning("no configuration exchange in this agent");
        return false;
    }
};

} // namespace B2B
