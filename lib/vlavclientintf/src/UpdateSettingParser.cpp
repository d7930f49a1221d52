/*
 * Turns Base64 settings texts into the shared UpdateSetting object and back. A text from the
 * server side and one from the local side are each decoded, parsed into a fresh layer and kept,
 * and the config's user-update switch decides which of the two parses may also write the object.
 * The server parse applies its layer alone; the local parse reads through a view over both layers,
 * so it depends on a server text parsed earlier. Writing back goes through the local layer, which
 * keeps the result for later calls.
 */
#include "vlavclientintf/UpdateSettingParser.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/LayeredSetting.h"
#include "vlavclientintf/SettingsLogMask.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/LogText.h"

#include <Poco/Format.h>

namespace VELTRA {

namespace {
// These references are bound by position, so the order of entries in the key tables matters: an
// entry inserted before one of them would silently shift the names below to other settings.
const std::string& kUpdateSource = UpdateSettingKeys.at(0);
const std::string& kUpdateMode = UpdateSettingKeys.at(1);
const std::string& kUpdateTime = UpdateSettingKeys.at(2);
const std::string& kUserName = AccountSettingKeys.at(0);
const std::string& kPassword = AccountSettingKeys.at(1);
const std::string& kRegion = AccountSettingKeys.at(2);
const std::string& kMultiDeviceUrl = AccountSettingKeys.at(6);
const std::string& kLanguage = AccountSettingKeys.at(7);
const std::string& kProxyAddress = ProxySettingKeys.at(0);
const std::string& kProxyPort = ProxySettingKeys.at(1);
const std::string& kProxyUserName = ProxySettingKeys.at(2);
const std::string& kProxyPassword = ProxySettingKeys.at(3);
const std::string& kProxyActivated = ProxySettingKeys.at(4);

// A missing source is read with the default 0, which falls outside 1 to 3, so the same test also
// filters out absent values.
bool validSource(long long source) { return source >= 1 && source <= 3; }

// The fields both parses take the same way.
void fillCommon(UpdateSetting& value, ISettings& from)
{
    // There is no isFilled test here: a key that is absent resets its field to an empty text,
    // false or 0 instead of keeping the earlier value.
    value.Username(from.getString(kUserName, ""));
    value.Password(from.getString(kPassword, ""));
    value.Region(from.getString(kRegion, ""));
    value.Language(from.getString(kLanguage, ""));
    value.UseProxy(from.getBool(kProxyActivated, false));
    value.ProxyAddress(from.getString(kProxyAddress, ""));
    value.ProxyPort(from.getUInt32(kProxyPort, 0));
    value.ProxyUsername(from.getString(kProxyUserName, ""));
    value.ProxyPassword(from.getString(kProxyPassword, ""));
}
} // namespace

// The config and the value may be null; the methods test them at each call. The two layers are
// optional as well, but are replaced here when missing.
UpdateSettingParser::UpdateSettingParser(std::shared_ptr<ConfigSetting> config, std::shared_ptr<UpdateSetting> value,
                                         std::shared_ptr<ISettings> serverLayer, std::shared_ptr<ISettings> localLayer)
    : m_config(std::move(config))
    , m_value(std::move(value))
    , m_serverLayer(std::move(serverLayer))
    , m_localLayer(std::move(localLayer))
    , m_logger(Poco::Logger::get("UpdateSettingParser"))
{
    // SigUpdateSettingToString dereferences the local layer without a test, so it must never stay
    // null. The parses keep this true because they only ever assign a newly created layer.
    if (!m_localLayer)
        m_localLayer = CreateUpdateSettingPtr();
    if (!m_serverLayer)
        m_serverLayer = CreateUpdateSettingPtr();
}

// The order of the three tables is part of the text format: CombinedSetting splits a text into one
// piece per table and matches the pieces by position.
std::shared_ptr<ISettings> UpdateSettingParser::CreateUpdateSettingPtr()
{
    return std::make_shared<CombinedSetting>(
        std::vector<std::vector<std::string>>{UpdateSettingKeys, AccountSettingKeys, ProxySettingKeys});
}

// Returns true once the text is parsed and stored, even if the config then keeps it from reaching
// the value. On a false return both the value and the earlier server layer are unchanged.
bool UpdateSettingParser::ParseHQSSigUpdateSetting(const std::string& text)
{
    if (!m_value) {
        m_logger.error("_updateSettingPtr is empty");
        return false;
    }
    if (text.empty()) {
        m_logger.error("incoming message is empty");
        return false;
    }
    const std::string decoded = FastBase64::Decode(text);
    if (decoded.empty()) {
        m_logger.error(" result decode error");
        return false;
    }
    // Settings texts come from peers and may be large: logged by their size only.
    m_logger.information(Poco::format(" decoded HQS =>%s<", LogText::Size(decoded)));
    // Parsing goes into a new layer, so keys of an earlier text do not survive and a refused text
    // cannot damage the layer in use.
    auto layer = CreateUpdateSettingPtr();
    if (!layer->fromString(decoded)) {
        m_logger.error(Poco::format("%s parse failed.", LogText::Size(decoded)));
        return false;
    }
    // Stored before the permission test, because the local parse needs this layer when user
    // updates are allowed.
    m_serverLayer = layer;

    // The server text fills the value directly only when the user may not update. With a null
    // config neither this parse nor the local one touches the value.
    if (m_config && !m_config->UserUpdateAllowed()) {
        fillCommon(*m_value, *layer);
        // Unlike the common fields, source, mode and time are written only when the text fills
        // them, so a partial text leaves the current ones in place.
        if (layer->isFilled(kUpdateSource)) {
            const long long source = layer->getInt64(kUpdateSource, 0);
            if (validSource(source))
                m_value->UpdateSource(static_cast<UpdateSourceEnum>(source));
        }
        // The current mode serves as the default for the read, so a mode that cannot be read as a
        // number leaves it unchanged.
        if (layer->isFilled(kUpdateMode))
            m_value->UpdateMode(static_cast<UpdateModeEnum>(layer->getInt32(kUpdateMode, m_value->UpdateMode())));
        if (layer->isFilled(kUpdateTime))
            m_value->UpdateTime(layer->getString(kUpdateTime, ""));
    }
    return true;
}

// Mirror image of the HQS parse: the layer is kept after a successful parse, but the value is
// written only when the config allows user updates.
bool UpdateSettingParser::ParseSigUpdateSetting(const std::string& text)
{
    if (!m_value) {
        m_logger.error("update setting nullptr detect");
        return false;
    }
    if (text.empty()) {
        m_logger.error("incoming message is empty");
        return false;
    }
    const std::string decoded = FastBase64::Decode(text);
    if (decoded.empty()) {
        m_logger.error(Poco::format("decode error >%s<", decoded));
        return false;
    }
    m_logger.information(Poco::format(" decoded Local =>%s<", LogText::Size(decoded)));
    auto layer = CreateUpdateSettingPtr();
    if (!layer->fromString(decoded)) {
        m_logger.error(Poco::format("Parse message failed. %s", LogText::Size(decoded)));
        return false;
    }
    m_localLayer = layer;

    if (m_config && m_config->UserUpdateAllowed()) {
        // The view is built after m_localLayer has been replaced, so it sees the new local text
        // together with the server layer held at this moment.
        LayeredSetting view(m_serverLayer, m_localLayer);
        fillCommon(*m_value, view);
        // A source outside 1 to 3, including the 0 of a missing key, keeps the source the value
        // already has.
        const long long source = view.getInt64(kUpdateSource, 0);
        if (validSource(source))
            m_value->UpdateSource(static_cast<UpdateSourceEnum>(source));
        // A missing mode becomes hourly and a missing time becomes empty here, whereas the HQS
        // parse would keep the current ones.
        m_value->UpdateMode(static_cast<UpdateModeEnum>(view.getInt32(kUpdateMode, UPDATE_MODE_HOURLY)));
        m_value->UpdateTime(view.getString(kUpdateTime, ""));
        m_value->MultiDeviceURL(view.getString(kMultiDeviceUrl, ""));
    }
    return true;
}

// Copies the value into the local layer and returns that layer as Base64. An empty result stands
// for a missing value, a missing config or a change that is not allowed; only the log tells them
// apart.
std::string UpdateSettingParser::SigUpdateSettingToString()
{
    if (!m_value) {
        m_logger.error("update setting nullptr");
        return {};
    }
    if (!m_config) {
        m_logger.error("config Setting is nullptr");
        return {};
    }
    // This asks UserChangeAllowed, a different switch from the UserUpdateAllowed that steers the
    // parses.
    if (!m_config->UserChangeAllowed()) {
        m_logger.information("change is not allowed.");
        return {};
    }
    // The layer is changed in place, so keys not set below keep what the last local text gave them
    // and are sent along, and later views see the new values.
    ISettings& local = *m_localLayer;
    local.setString(kUserName, m_value->Username());
    local.setString(kPassword, m_value->Password());
    local.setString(kRegion, m_value->Region());
    local.setString(kLanguage, m_value->Language());
    local.setBool(kProxyActivated, m_value->UseProxy());
    local.setString(kProxyAddress, m_value->ProxyAddress());
    local.setUInt32(kProxyPort, m_value->ProxyPort());
    local.setString(kProxyUserName, m_value->ProxyUsername());
    local.setString(kProxyPassword, m_value->ProxyPassword());
    local.setEnum(kUpdateSource, m_value->UpdateSource());
    local.setEnum(kUpdateMode, m_value->UpdateMode());
    local.setString(kUpdateTime, m_value->UpdateTime());
    // The layer holds the account and proxy passwords at this point, so its debug text goes
    // through MaskDebugText before it is logged.
    m_logger.information(Poco::format("signature update setting = %s", MaskDebugText(local.debugString())));
    return FastBase64::Encode(local.toString());
}

} // namespace VELTRA
