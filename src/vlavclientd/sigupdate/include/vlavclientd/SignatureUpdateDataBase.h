#pragma once
// The client daemon's view of what a signature update needs: read once on construction,
// which update source and schedule apply (the local settings CSUP, or on a managed
// machine the management server's SSUP with the local values on top when the user may
// update), the update-server account, language, region and proxy, and the engine
// versions the management server reported (SSUS). On request it works out which engines
// of the default scan profile take part in signature updates (AvailableEngine) and asks
// the scan server for their installed versions, recording them in the daemon's
// signature-update status CSUS (RetrieveSignatureVersion).
//
// A short-lived value: built where needed, used on one thread, dropped. Account and
// proxy credentials stay in the scrambled form the settings keep them in and are never
// logged.
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/SigUpdateOptions.h"
#include "vlavclientintf/SettingValueEnums.h"

#include "update_type.pb.h"

#include <Poco/Logger.h>

#include <map>
#include <memory>
#include <string>

using UpdateType = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Agent::UpdateType::UpdateType;
// Engines taking part in signature updates: update kind -> section name ("EngineA",
// "EngineB"). Users walk it in ascending kind order; the position is the engine's
// element index in CSUS.
using EngineList = std::map<UpdateType, std::string>;

class SignatureUpdateDataBase {
public:
    explicit SignatureUpdateDataBase(std::shared_ptr<ISettingsManager> settings,
                                     const SigUpdateOptions& options = SigUpdateOptions());

    // Reads the settings; false only when no signature-update settings group exists.
    bool parseConf();
    // True when the scan server's program is a 32-bit one.
    bool SignatureIs32bit();
    EngineList AvailableEngine();
    // True when the parsed reply is not empty and holds no "ERROR".
    bool CheckResponseFromScanServer(std::multimap<std::string, std::string>& reply);
    std::string ParseKeyValueFromResponse(std::multimap<std::string, std::string>& reply, std::string& key);
    // Refreshes the engines' entries of CSUS and the two version maps from the scan server.
    void RetrieveSignatureVersion();
    // The version each engine of the profile reports now, asked of the scan server whatever
    // the status holds; writes nothing. A run compares these before and after the tool
    // ran: the "starting" mark of an update the user asked for keeps the status from
    // being refreshed, and must not hide that the signatures changed.
    std::map<UpdateType, std::string> EngineVersions();

    bool userMayUpdate() const { return m_userMayUpdate; }
    bool managedMachine() const { return m_managedMachine; }
    VELTRA::UpdateSourceEnum updateSource() const { return m_updateSource; }
    int updateMode() const { return m_updateMode; }
    const std::string& updateTime() const { return m_updateTime; }
    bool updateBySync() const { return m_updateBySync; }
    const std::map<int, std::string>& managementServerVersions() const { return m_hqsVersions; }
    const std::map<UpdateType, std::string>& localVersions() const { return m_localVersions; }
    const std::map<UpdateType, std::string>& updateServerVersions() const { return m_updateServerVersions; }
    const std::string& userName() const { return m_userName; }
    const std::string& password() const { return m_password; }
    bool proxyActivated() const { return m_proxyActivated; }
    const std::string& proxyAddress() const { return m_proxyAddress; }
    unsigned int proxyPort() const { return m_proxyPort; }
    const std::string& proxyUserName() const { return m_proxyUserName; }
    const std::string& proxyPassword() const { return m_proxyPassword; }
    const std::string& region() const { return m_region; }
    const std::string& language() const { return m_language; }

    // The settings' language, or the one of the user's locale when none is set.
    std::string languageOrDefault() const;

private:
    std::shared_ptr<ISettingsManager> m_settings;
    SigUpdateOptions m_options;
    bool m_userMayUpdate = false;
    bool m_managedMachine = false;
    VELTRA::UpdateSourceEnum m_updateSource = VELTRA::UPDATE_SOURCE_BOTH;
    int m_updateMode = VELTRA::UPDATE_MODE_HOURLY;
    std::map<int, std::string> m_hqsVersions;
    std::map<UpdateType, std::string> m_localVersions;
    std::map<UpdateType, std::string> m_updateServerVersions;
    std::string m_userName;
    std::string m_password;
    bool m_proxyActivated = false;
    std::string m_proxyAddress;
    unsigned int m_proxyPort = 0;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    std::string m_region;
    std::string m_language;
    bool m_updateBySync = false;
    std::string m_updateTime;
    Poco::Logger& m_logger;
};
