#pragma once
// UpdateSettingParser: keeps the two layers of the update settings (the management
// server's and the local one, each a CombinedSetting over the update, account and proxy
// tables), decodes the Base64 texts of the command socket into them, fills the value
// object from the layer the user's permission selects, and writes the value object back
// into the local layer.
//
// A server text fills the value object only while the user may not choose the update
// settings (ConfigSetting::UserUpdateAllowed() false); a local text only while the user
// may, reading local values over the server's. Credentials are carried in their stored
// (scrambled) form and never reach a log line.
//
// No lock: calls on one parser are serialised by its owner.
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/UpdateSetting.h"

#include <Poco/Logger.h>

#include <memory>

namespace VELTRA {

class UpdateSettingParser {
public:
    // Missing layers are created empty (the local one first).
    UpdateSettingParser(std::shared_ptr<ConfigSetting> config, std::shared_ptr<UpdateSetting> value,
                        std::shared_ptr<ISettings> serverLayer, std::shared_ptr<ISettings> localLayer);

    static std::shared_ptr<ISettings> CreateUpdateSettingPtr();

    bool ParseHQSSigUpdateSetting(const std::string& text);
    bool ParseSigUpdateSetting(const std::string& text);
    // The local layer after writing the value object into it, in Base64; empty without a
    // value object or client configuration, or when the user may not change settings.
    std::string SigUpdateSettingToString();

    std::shared_ptr<ISettings> ServerLayer() const { return m_serverLayer; }
    std::shared_ptr<ISettings> LocalLayer() const { return m_localLayer; }

private:
    std::shared_ptr<ConfigSetting> m_config;
    std::shared_ptr<UpdateSetting> m_value;
    std::shared_ptr<ISettings> m_serverLayer;
    std::shared_ptr<ISettings> m_localLayer;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
