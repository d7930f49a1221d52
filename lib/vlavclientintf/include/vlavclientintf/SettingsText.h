#pragma once
// Pieces of the settings text form shared by every program: the separators that join
// the texts of a composite's parts, and the clock that stamps every change.
#include <functional>

namespace VELTRA {

// Written between the element texts of a RepeatedSetting.
inline constexpr char repeateddelimiter[] = "==VELTRA=REPEATEDSETTING=VELTRA==";
// Written between the table texts of a CombinedSetting (the word is spelled this way
// on the wire).
inline constexpr char combinedSettingsDelimiter[] = "==VELTRA=COMBINATEDSETTING=VELTRA==";
// Written between the element texts of a DuplicatedSetting (for example between jobs).
inline constexpr char duplicateddelimiter[] = "==VELTRA=DUPLICATEDSETTING=VELTRA==";

// Seconds since 1970-01-01 at the moment of a change. Settings objects that stamp their
// changes take one of these at construction; the default reads the system clock.
using SettingsClock = std::function<long long()>;

// The system clock in whole seconds since 1970-01-01.
long long SystemSettingsClock();

} // namespace VELTRA
