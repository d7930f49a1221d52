#pragma once
// The module "SQID": carries the management server's web-filter settings into the ICAP
// plug-in's configuration file, changing only the members whose values differ, and
// restarts c-icap through the installation's command script when something changed. On
// the server's uninstall request it removes the plug-in packages. Its checker thread looks
// for the plug-in library once a minute; the flag it keeps tells the machine information
// and the configuration exchange whether the plug-in is there.
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/IcapConfig.h"
#include "vlb2bclientd/PluginChecker.h"

#include "clientmodule/IClientModule.h"

#include "linux_web.pb.h"

#include <Poco/Logger.h>
#include <Poco/Thread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace VELTRA::VLICAP {

using ConfModuleWebFilterMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::ConfModuleWebFilterMsg;

// The places the plug-in library is looked for, in order (below the installation root).
const std::vector<std::string>& CIcapLibraryPaths();

class SquidModule : public IClientModule, public B2B::IB2BModule {
public:
    static constexpr const char* ConfigPath = "/etc/veltra/vlicap.cfg";
    static constexpr const char* CommandScript = "/usr/sbin/vlcmds.sh";

    struct Options {
        long checkMilliseconds = B2B::PluginChecker::IntervalMilliseconds;
        std::chrono::milliseconds restartTimeout = std::chrono::minutes(2);
        std::chrono::milliseconds removalTimeout = std::chrono::minutes(10);
    };

    // `configPath` is a full path (the factory passes the one below the installation root).
    explicit SquidModule(const std::string& configPath);
    SquidModule(const std::string& configPath, Options options);
    ~SquidModule() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;
    bool is_installed() override { return m_installed; }
    void Installed(bool installed) { m_installed = installed; }

    bool sync_setting() override { return true; }
    bool update_setting(const B2B::ConfRespMsg& answer) override;
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }

    bool UpdateIcapConfig(const ConfModuleWebFilterMsg& message);
    void UpdateList(const char* key, std::vector<std::string>& newList, std::vector<std::string>& currentList);
    bool RestartCIcap();
    void UninstallCIcap();
    bool LoadIcapConfig();

private:
    void checkInstallation();

    const Options m_options;
    std::atomic<bool> m_installed{false};
    QORICap::IcapConfig m_config;
    bool m_changed = false;
    std::unique_ptr<B2B::PluginChecker> m_checker;
    Poco::Thread m_thread{"CIcapChecker"};
    Poco::Logger& m_logger;
    Poco::Logger& m_checkerLogger;
};

} // namespace VELTRA::VLICAP
