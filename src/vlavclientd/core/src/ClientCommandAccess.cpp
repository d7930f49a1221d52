#include "vlavclientd/ClientCommandAccess.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/ProtectedSettings.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/PasswordForms.h"
#include "vlavcommon/FastBase64.h"

using namespace VELTRA;

namespace ClientCommandAccess {

Rule RuleOf(VLAVCLIENTCOMMAND_ENUM command)
{
    switch (command) {
    case CMD_HQSCONFIG:
    case CMD_HQSSOACONFIG:
    case CMD_HQSSIGUPDATESETTING:
    case CMD_HQSSIGUPDATESTATUS:
    case CMD_STATUS:
    case CMD_SIGUPDATEHQS:
    case CMD_CHANGEHQS:
    case CMD_SETUNINSTALLURL:
    case CMD_LOGLEVEL: // "none" would hide every later refusal from the log
        return Rule::RootOnly;
    case CMD_SOACONFIG:
    case CMD_SODCONFIG:
    case CMD_SIGUPDATESETTING:
    case CMD_PGMUPDATESETTING:
        return Rule::UserSetting;
    case CMD_CONFIG:
        return Rule::UserConfig;
    case CMD_SIGUPDATE:
    case CMD_PGMUPDATE:
    case CMD_B2BPGMUPDATEDONE: // the tray's "update done", as its user
        return Rule::UserUpdate;
    case CMD_JOBTASK:
    case CMD_JOBTASKLIST:
    case CMD_JOBSTATUS:
    case CMD_JOBSTART:
    case CMD_JOBDONE:
    case CMD_TOTALFILECOUNT:
    case CMD_SCANFILECOUNT:
        return Rule::UserJob;
    default:
        return Rule::Anyone;
    }
}

bool UserPermission(ISettingsManager& settings, std::size_t permissionIndex)
{
    const std::string& key = PermissionSettingKeys.at(permissionIndex);
    if (auto server = settings.Setting(GroupId::SSCF); server && server->isFilled(key))
        return server->getBool(key, true);
    if (auto local = settings.Setting(GroupId::CSCF))
        return local->getBool(key, true);
    return true;
}

std::string FilterUserConfig(ISettingsManager& settings, const std::string& base64Text, bool administrator)
{
    const std::string text = FastBase64::Decode(base64Text);
    auto config = ConfigSettingParser::CreateConfigSettingPointer();
    if (text.empty() || !config->fromString(text))
        return {};
    // The text is applied over the stored configuration, so an empty part changes nothing.
    config->setSettingByPos(std::make_shared<MapSetting>(HQSInfoKeys), 0);
    // Of the permissions, an administrator sets only the options password: the GUI's
    // settings page stores it for every user of the machine. A hash or mask sent back
    // keeps the stored password (the caller has put it back); an empty one, or the key in
    // the removal list, clears it (the settings page's "delete password"); a text without
    // it leaves it alone: what counts is the password the text leaves when applied over
    // the stored one. Another user changes none of them (the caller has refused a text
    // that would), nor the monitor state.
    auto permissions = std::make_shared<MapSetting>(PermissionSettingKeys);
    if (auto stored = administrator ? settings.Setting(GroupId::CSCF) : nullptr) {
        if (const auto password = ProtectedSettings::OptionPasswordChange(*stored, text))
            permissions->setString(PasswordForms::OptionPasswordKey(), *password);
    }
    config->setSettingByPos(permissions, 1);
    if (!administrator || !UserPermission(settings, AllowUserMonitor))
        config->setSettingByPos(std::make_shared<MapSetting>(MonitorSettingKeys), 2);
    return FastBase64::Encode(config->toString());
}

} // namespace ClientCommandAccess
