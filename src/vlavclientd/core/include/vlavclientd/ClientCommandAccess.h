#pragma once
// Who may use which command of the command socket. The socket is open to every local
// user; the peer's user id comes from the kernel (SO_PEERCRED). Root may use every
// command. Other users are held to the permissions the management server grants them
// and the front end applies: the management server's own words, the commands that
// redirect the client and the log level are root's alone, settings changes need
// AllowUserSetting, updates need AllowUserUpdate, and a user's client configuration
// never changes the management-server information or the permissions, nor the monitor
// state without AllowUserMonitor. What protects the whole machine (the monitor state, the
// on-access profile, the update settings, the options password) is changed only by root
// and by administrators (Administrators, ProtectedSettings). The job words of the task, history and quarantine
// pages are open to users, whose jobs their handlers keep apart: a user's job is a local
// job of that user, a user changes no job of another user nor of the management server,
// and his scan jobs need AllowUserScan, his file actions AllowUserQuarantine.
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientintf/CommandWords.h"

namespace ClientCommandAccess {

enum class Rule {
    Anyone,      // reads and other commands open to every user
    RootOnly,    // management-server words, switching the management server, uninstall URL, log level
    UserSetting, // settings changes: a user needs AllowUserSetting
    UserConfig,  // the client configuration: a user's text is filtered (see FilterUserConfig)
    UserUpdate,  // updates asked for by a user: he needs AllowUserUpdate
    UserJob,     // job words: the handler holds a user to his own local jobs
};

// Positions in PermissionSettingKeys.
enum Permission : std::size_t {
    AllowUserSetting = 0,
    AllowUserScan = 1,
    AllowUserUpdate = 2,
    AllowUserQuarantine = 3,
    AllowUserMonitor = 4,
};

Rule RuleOf(VELTRA::VLAVCLIENTCOMMAND_ENUM command);

// The permission in effect: the management server's value when it sent one, else the
// local value, else true. `permissionIndex` is a position in PermissionSettingKeys.
bool UserPermission(ISettingsManager& settings, std::size_t permissionIndex);

// The part of a user's client configuration text that may be applied: without the
// management-server information and the permissions (of which an `administrator` sets
// the options password), and without the monitor state unless the user is an
// administrator with AllowUserMonitor. Base64 in, Base64 out; empty when the text is no
// client configuration.
std::string FilterUserConfig(ISettingsManager& settings, const std::string& base64Text, bool administrator);

} // namespace ClientCommandAccess
