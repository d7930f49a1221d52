#pragma once
// The frame of the agent's two scan-server roles (light agent, remote scan server): an
// agent module whose own thread runs the role's pass, then waits at most the wake time
// (an event stop() sets ends the wait at once), with the host and its settings, the local
// scan server, the client-key database and the management server's connection.
//
// The scan server's requests have a time-out of their own, and stop() ends a request under
// way at once (the host's stop signal), so a hung scan server never holds the agent's end.
// A role's destructor must call stop() itself, before its own members go: the thread
// runs the role's pass until then.
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/RoleSupport.h"

#include "clientmodule/IClientModule.h"
#include "clientmodule/ISettingsManager.h"
#include "remotescankey/LightAgentClientStorage.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/Logger.h>
#include <Poco/Thread.h>

#include <memory>
#include <string>

namespace B2B {

class RoleModule : public IClientModule, public IB2BModule {
public:
    static constexpr long WakeMilliseconds = 60000;
    // Each request to the local scan server waits at most this long for it.
    static constexpr long ScanServerTimeoutMilliseconds = 30000;

    struct Options {
        long wakeMilliseconds = WakeMilliseconds;
        // False: init starts no thread; tests drive the passes with pass().
        bool startThread = true;
        // The local scan server; none: its socket below the installation root.
        std::shared_ptr<IScanServerLink> scanServer;
        // The client-key database; none: the process-wide one.
        VELTRA::LightAgentClientStorage* storage = nullptr;
    };

    ~RoleModule() override;

    // IClientModule: keeps the host and its settings, starts the thread.
    void init(IHost* host) override;
    // Ends a scan-server request under way, wakes the thread and waits for its end.
    void stop() override;
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}

    // IB2BModule: the connection of the module "HQSC".
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override;

    // One pass of the role's thread; `count` is the pass counter, updated.
    virtual void pass(int& count) = 0;

protected:
    // `name` names the thread and the logger, and the role in its log texts.
    RoleModule(const Options& options, const std::string& name);

    VELTRA::LightAgentClientStorage& storage();

    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settingsManager;
    std::shared_ptr<IScanServerLink> m_scanServer;
    Poco::Logger& m_logger;

private:
    class Runnable;

    const Options m_frame;
    const std::string m_name;
    std::shared_ptr<VELTRA::AbortSignal> m_stopSignal;
    std::unique_ptr<Runnable> m_runnable;
    Poco::Thread m_thread;
};

} // namespace B2B
