#pragma once
// The second interface of every agent module, beside IClientModule: how the connection to
// the management server drives the modules. Code holding an IClientModule reaches it by a
// cross-cast (dynamic_cast).
#include "b2bconnect/IConnectorWrapper.h"
#include "clientmodule/IHost.h"
#include "clientmodule/ISettingsManager.h"
#include "vlsocket/AbortSignal.h"

#include "linux.pb.h"

#include <Poco/Logger.h>

#include <memory>
#include <string>

namespace B2B {

using ConfRespMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ConfRespMsg;

class IB2BModule {
public:
    virtual ~IB2BModule() = default;
    // The module's part of a synchronisation; runs on the connection module's thread.
    virtual bool sync_setting() = 0;
    // The module's part of the management server's configuration answer; runs there too.
    virtual bool update_setting(const ConfRespMsg& answer) = 0;
    // The authenticated connection to the management server, or empty.
    virtual std::shared_ptr<VELTRA::IConnectorWrapper> Connection() = 0;
};

// The connection of the module "HQSC", found through the host; empty, with an error
// naming MID_HQS_CONNECTOR on `logger`, when the host has no such module.
std::shared_ptr<VELTRA::IConnectorWrapper> HqsConnection(IHost* host, Poco::Logger& logger);

// A wait or time-out in milliseconds: `value`, or the agent configuration's (b2bclient.ini)
// `key` when its group is there (tests of the whole program shorten the agent's waits),
// then never below `floor`.
long ConfiguredMilliseconds(const std::shared_ptr<ISettingsManager>& settings, const std::string& key, long value,
                            long floor);

// The signal that ends the agent's calls to its peers (client daemon, scan server,
// management server) when it stops: the agent host's, which the host raises before it
// stops the modules, so that no module waits for a call another module's thread makes;
// a signal of its own for a module on another host. A module raises it in its stop()
// too, before it waits for its thread.
std::shared_ptr<VELTRA::AbortSignal> StopSignal(IHost* host);

} // namespace B2B
