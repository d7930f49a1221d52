#pragma once
// Masks the values of the password keys ("OptionPassword", "Password", "ProxyPassword")
// in a settings text before it is written to a log. Both forms are handled: the text form
// (JSON members, also inside composite texts and inside text that is not valid JSON) and
// the debug form ("key=value" entries separated by tabs or by a composite separator).
// No password value, scrambled or not, may reach a log line.
#include <string>

namespace VELTRA {

// The mask written in place of a password value.
inline constexpr char PasswordMask[] = "****";

// The JSON text form with every password member's value replaced by PasswordMask.
std::string MaskSettingsText(const std::string& text);

// The debug form (MapSetting::debugString and composites of it) likewise.
std::string MaskDebugText(const std::string& text);

} // namespace VELTRA
