#pragma once
// ScanProfileSettingParser: keeps the two layers of one scan profile (local and
// management server, each a MapSetting over the scan-profile keys), decodes the Base64
// texts of the command socket into the layer the caller names, refreshes the value
// object from the layers that apply to its profile ("SOA": local over server where the
// user may change monitor options and settings, else the server's alone; "SOD": local
// alone, it has no server layer; any other name: no refresh) and writes the value object
// into a new text.
//
// No lock: calls on one parser are serialised by its owner.
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <Poco/Logger.h>

#include <memory>

namespace VELTRA {

class ScanProfileSettingParser {
public:
    enum ProfileType : int {
        ProfileTypeLocal = 0,
        ProfileTypeHQS = 1,
        ProfileTypeBoth = 2, // the local layer over the management server's
    };

    ScanProfileSettingParser(std::shared_ptr<ConfigSetting> config, std::shared_ptr<ScanProfileSetting> value,
                             std::shared_ptr<ISettings> serverLayer, std::shared_ptr<ISettings> localLayer);

    // A new MapSetting over the scan-profile keys; "ProfileID" holds a non-empty name.
    static std::shared_ptr<ISettings> CreateScanProfileSettingPointer(const std::string& name);

    bool ParseConfig(ProfileType type, const std::string& text);
    // Stores `layer` as the layer of `type` and refreshes the value object.
    void SettingsPointer(ProfileType type, std::shared_ptr<ISettings> layer);
    // The layer of `type`; for ProfileTypeBoth a new layered view of the two.
    std::shared_ptr<ISettings> SettingsPointer(ProfileType type);
    // The value object written into a new text for `name`, in Base64; empty without
    // client configuration or value object.
    std::string ConfigToString(const std::string& name);

private:
    std::shared_ptr<ConfigSetting> m_config;
    std::shared_ptr<ScanProfileSetting> m_value;
    std::shared_ptr<ISettings> m_localLayer;
    std::shared_ptr<ISettings> m_serverLayer;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
