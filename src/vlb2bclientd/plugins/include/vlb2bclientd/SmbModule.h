#pragma once
// The module "SMB ": keeps the scan server's profile "SMB", which the Samba plug-in scans
// shared files with, in line with the management server's Samba configuration (size limits
// and the archive option), and removes the plug-in package on the server's uninstall
// request. Its checker thread looks for the plug-in's module file once a minute.
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/PluginChecker.h"

#include "clientmodule/IClientModule.h"
#include "clientmodule/ISettingsManager.h"

#include <Poco/Logger.h>
#include <Poco/Thread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace VELTRA {

// The plug-in's module file in Samba's VFS folders, in the order looked at.
const std::vector<std::string>& SambaPluginPaths();

class SmbModule : public IClientModule, public B2B::IB2BModule {
public:
    static constexpr const char* ProfileName = "SMB";

    struct Options {
        long checkMilliseconds = B2B::PluginChecker::IntervalMilliseconds;
        std::chrono::milliseconds removalTimeout = std::chrono::minutes(10);
        // Each request to the scan server waits at most this long; the agent's stop ends it
        // at once.
        std::chrono::milliseconds scanServerTimeout = std::chrono::seconds(30);
        // The scan server's socket; empty: the default one below the installation root.
        std::string scanServerSocket;
    };

    SmbModule();
    explicit SmbModule(Options options);
    ~SmbModule() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;
    bool is_installed() override { return m_installed; }

    bool sync_setting() override { return true; }
    bool update_setting(const B2B::ConfRespMsg& answer) override;
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }

    void uninstall();

private:
    const Options m_options;
    std::atomic<bool> m_installed{false};
    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settingsManager;
    std::shared_ptr<VELTRA::AbortSignal> m_stopSignal = std::make_shared<VELTRA::AbortSignal>();
    std::unique_ptr<B2B::PluginChecker> m_checker;
    Poco::Thread m_thread{"SmbChecker"};
    Poco::Logger& m_logger;
};

} // namespace VELTRA
