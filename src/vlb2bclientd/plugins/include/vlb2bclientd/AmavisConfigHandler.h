#pragma once
// The module "AMVS": carries the management server's configuration of the Amavis mail
// plug-in into its files below "/etc/veltra/amavis/" (a property file, the two sender
// lists, the disclaimers) and restarts Amavis through the installation's command script.
// An answer is applied when its checksum differs from the last one applied or when one of
// the watched files was changed or removed by someone else since. Every file is replaced by
// rename and keeps its owner and mode (new ones are 0644: Amavis runs as its own user).
// Its checker thread looks for the plug-in's scanner module once a minute.
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/PluginChecker.h"

#include "clientmodule/IClientModule.h"

#include "linux_amavis.pb.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VELTRA {

using ConfModuleAmavisMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::ConfModuleAmavisMsg;

namespace Amavis {
inline constexpr const char* CFG_FILE_PATH = "/etc/veltra/amavis/hqs.cfg";
inline constexpr const char* BL_CFG_FILE_PATH = "/etc/veltra/amavis/sender_bl.conf";
inline constexpr const char* WL_CFG_FILE_PATH = "/etc/veltra/amavis/sender_wl.conf";
inline constexpr const char* AV_DISCLAIMER_FILE_PATH = "/etc/veltra/amavis/virus-disclaimer.txt";
inline constexpr const char* AV_DISCLAIMER_HTML_FILE_PATH = "/etc/veltra/amavis/virus-disclaimer.html";
inline constexpr const char* DISCLAIMER_FILE_PATH = "/etc/veltra/amavis/disclaimer.txt";
inline constexpr const char* DISCLAIMER_HTML_FILE_PATH = "/etc/veltra/amavis/disclaimer.html";
inline constexpr const char* SPAM_DISCLAIMER_FILE_BASE_PATH = "/etc/veltra/amavis/spam-disclaimer";
inline constexpr const char* AMAVIS_PLUGIN_SRC_PATH = "/usr/local/lib/site_perl/Amavis/AV/VLAVScanner.pm";
inline constexpr const char* AMAVIS_RESTART_CMD = "/usr/sbin/vlcmds.sh";
inline constexpr const char* AMAVIS_MAX_SPAM_SCAN_SIZE = "policyMaxMailBytesToScan";
inline constexpr const char* AMAVIS_SPAM_HDR_ALL_MAIL = "addSpamHeadersToAllMsgs";
inline constexpr const char* AMAVIS_ENABLE_AV = "enableVlAv";
inline constexpr const char* AMAVIS_ENABLE_SPAM_SCAN = "enableVlSpamScan";
inline constexpr const char* AMAVIS_PREPEND_SUB_INFECTED = "prependToSubjectInInfectedMail";
inline constexpr const char* AMAVIS_QUARANTINE_VIRUS_EMAIL = "quarantineVirus";
inline constexpr const char* AMAVIS_LOCAL_DOMAINS = "localDomains";
inline constexpr const char* AMAVIS_SPAMHANDLING_LVL = "policySpamHandling_lvl";
inline constexpr const char* AMAVIS_ENABLE_REPORTS_LVL = "enableReports_lvl";
inline constexpr const char* AMAVIS_MIN_SPAM_LEVEL = "minSpamLvl";
// A disclaimer file larger than this is not compared (it is simply rewritten).
inline constexpr std::size_t MAX_DISCLAIMER_READ = 1048576;
} // namespace Amavis

class AmavisConfigHandler : public IClientModule, public B2B::IB2BModule {
public:
    struct Options {
        long checkMilliseconds = B2B::PluginChecker::IntervalMilliseconds;
        std::chrono::milliseconds restartTimeout = std::chrono::minutes(2);
    };

    AmavisConfigHandler();
    explicit AmavisConfigHandler(Options options);
    ~AmavisConfigHandler() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    bool is_installed() override { return m_installed; }
    void Installed(bool installed) { m_installed = installed; }

    bool sync_setting() override { return true; }
    bool update_setting(const B2B::ConfRespMsg& answer) override;
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }

    bool IsUpdateNeeded(const ConfModuleAmavisMsg& message);
    bool WasConfigModifiedByUser();
    void UpdateLastModifiedTimeStamp();

    // Paths are below the installation root (the constants of Amavis).
    bool UpdateDisclaimer(const ConfModuleAmavisMsg& message, const std::string& txtPath, const std::string& htmlPath);
    bool UpdateAVDisclaimer(const ConfModuleAmavisMsg& message, const std::string& txtPath,
                            const std::string& htmlPath);
    void UpdateBlackList(const ConfModuleAmavisMsg& message, const std::string& path);
    void UpdateWhiteList(const ConfModuleAmavisMsg& message, const std::string& path);
    bool UpdateAmavisConfig(const ConfModuleAmavisMsg& message, const std::string& path);
    void UpdateSpamLvlInfo(const ConfModuleAmavisMsg& message);
    bool RestartAmavisServer();
    bool ExecuteCmd(const std::string& command, const std::vector<std::string>& arguments);

    bool LoadAmavisConfigFromFile(const std::string& path);
    void UnloadAmavisConifg();
    std::string ReadFromFile(const std::string& path);
    bool WriteDataIntoFile(const std::string& path, const std::string& data);
    void writeVecToFile(const std::vector<std::string>& lines, const std::string& path);
    static std::string AppendNewLine(const std::string& text);

private:
    bool updateDisclaimerFiles(const std::string& text, const std::string& txtPath, const std::string& htmlPath);
    void createMissingWatchedFiles();

    const Options m_options;
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> m_config;
    std::vector<std::string> m_blackList;
    std::vector<std::string> m_whiteList;
    IHost* m_host = nullptr;
    std::unique_ptr<B2B::PluginChecker> m_checker;
    Poco::Thread m_thread{"AmavisChecker"};
    Poco::Timestamp m_lastApplied{Poco::Timestamp::TIMEVAL_MIN};
    const std::set<std::string> m_watched;
    std::uint32_t m_checksum = 0;
    std::atomic<bool> m_installed{false};
    Poco::Logger& m_logger;
    Poco::Logger& m_checkerLogger;
};

} // namespace VELTRA
