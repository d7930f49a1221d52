#pragma once
// The settings that protect the whole machine, as the daemon shows them to and takes them
// from a local user who is neither root nor an administrator (Administrators): the
// on-access monitor's switch and timed disable, the options password and the user
// permissions of the client configuration, the on-access scan profile and the update
// settings.
//
// Such a user is shown the permissions that guard them (AllowUserSetting,
// AllowUserUpdate, AllowUserMonitor) as withdrawn, so that the front ends show their
// lock; the stored values stay as they are. What his front end sends back unchanged is
// taken; a text that changes a protected value is refused as a whole. His scans and his
// file actions are guarded by AllowUserScan and AllowUserQuarantine, which he is shown
// as they are.
#include "vlavclientintf/ISettings.h"

#include <optional>
#include <string>
#include <vector>

class ProtectedSettings {
public:
    // A client configuration text (not Base64) as such a user sees it: the guarding
    // permissions FALSE; in the management server's layer (`serverLayer`) only where it
    // sets them. Each table keeps the change stamp the text gives it, so the view changes
    // only when the stored configuration does. No result when the text is no client
    // configuration.
    static std::optional<std::string> LockedView(const std::string& text, bool serverLayer);

    // The protected keys that the client configuration text `text` (not Base64; its
    // passwords already put back where they mean "unchanged") would change when applied
    // over `stored`, as the configuration's parser applies it. A permission sent as FALSE
    // (the view) changes nothing; one that turns a withdrawn permission on does.
    static std::vector<std::string> ConfigChanges(VELTRA::ISettings& stored, const std::string& text);

    // The options password that the client configuration text `text` (not Base64; as for
    // ConfigChanges) leaves when applied over `stored`, where it differs from the stored
    // one: empty when the text clears it (an empty value, or the key in the removal
    // list). No result when the text leaves it as it is or cannot be read.
    static std::optional<std::string> OptionPasswordChange(VELTRA::ISettings& stored, const std::string& text);

    // The keys that a text which replaces a whole group (the on-access profile, the update
    // settings; not Base64) changes in `stored`. A text that cannot be read changes
    // nothing here (the group's parser refuses it).
    static std::vector<std::string> ReplacementChanges(VELTRA::ISettings& stored, const std::string& text);
};
