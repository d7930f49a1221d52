#pragma once
// Numbered values of the settings value objects. They travel as numbers in the settings
// texts; the meanings below are those the programs give them.
#include <cstdint>

namespace VELTRA {

// How the on-access monitor was switched off.
enum DisableTypeEnum : std::int32_t {
    DISABLE_UNTIL_ENABLED = 0, // until switched on again
    DISABLE_UNTIL_RESTART = 1, // until the machine restarts
    DISABLE_FOR_MINUTES = 2,   // for MonitorDisableMinute minutes
};

// State of on-access protection as the client daemon records it ("Status" of the client
// configuration).
enum ScanOnAccessStatus : std::int32_t {
    SOA_STATUS_NONE = 0,          // no state known yet, or it could not be read
    SOA_STATUS_NOT_PERMITTED = 1, // not permitted, or the kernel extension is not loaded
    SOA_STATUS_OFF = 2,           // switched off, or the back end's protection stopped
    SOA_STATUS_ON = 3,            // on-access scanning runs
};

// Where signature updates come from.
enum UpdateSourceEnum : std::int32_t {
    UPDATE_SOURCE_MANAGEMENT_SERVER = 1,
    UPDATE_SOURCE_UPDATE_SERVERS = 2,
    UPDATE_SOURCE_BOTH = 3,
};

// When signature updates run.
enum UpdateModeEnum : std::int32_t {
    UPDATE_MODE_MANUAL = 1,
    UPDATE_MODE_HOURLY = 2,
    UPDATE_MODE_DAILY = 3,            // at UpdateTime
    UPDATE_MODE_FORCE_INSTALL = 4,    // once, as soon as the mode is set
    UPDATE_MODE_FORCE_UNINSTALL = 5,
};

// Scan-profile options carried as numbers; their meanings belong to the scan options
// built from them.
enum EngineUsageEnum : std::int32_t {};
enum VirusHandlingEnum : std::int32_t {};
enum FileTypeEnum : std::int32_t {};

} // namespace VELTRA
