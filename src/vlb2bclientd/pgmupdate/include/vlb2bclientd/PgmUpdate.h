#pragma once
// The module "PUPD": takes the program-update request of the management server's stable
// configuration into the settings group SPUP and decides from it when a program update
// (FORCE_INSTALL, or a look at every answer with automatic loading on) or the
// uninstallation of the product (FORCE_UNINSTALL) starts; its runner ProgramUpdate carries
// them out. It has no thread of its own: it runs on the connection module's thread.
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/ProgramUpdate.h"

#include "clientmodule/IClientModule.h"
#include "clientmodule/ISettingsManager.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <memory>

// The report flag a forced install passes on; automatic checks pass its negation.
extern bool SHOULD_REPORT;

namespace B2B {

class PgmUpdate : public IClientModule, public IB2BModule {
public:
    // The program-update modes of the server's request.
    enum Mode { Manual = 1, Hourly = 2, Daily = 3, ForceInstall = 4, ForceUninstall = 5 };

    PgmUpdate();
    // The runner's options (tests).
    explicit PgmUpdate(ProgramUpdate::Options options);
    ~PgmUpdate() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}

    bool sync_setting() override { return true; }
    bool update_setting(const ConfRespMsg& answer) override;
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }

    void manual_invoke_pgm(bool shouldReport);
    void settings_changed_pgm_update();
    ProgramUpdate* runner() { return _programUpdate.get(); }

private:
    const ProgramUpdate::Options _options;
    IHost* _host = nullptr;
    std::shared_ptr<ISettingsManager> _settingsManager;
    int _lastMode = 0;
    std::unique_ptr<ProgramUpdate> _programUpdate;
    Poco::FastMutex _mutex;
    Poco::Logger& _logger;
};

} // namespace B2B
