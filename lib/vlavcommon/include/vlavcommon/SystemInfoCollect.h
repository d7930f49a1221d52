#pragma once
// Facts about the machine that the client daemon and the management agent
// report. On macOS they come from sysctl and a few commands; on every other
// system from the kernel's files ("/proc/cpuinfo", "/proc/meminfo"),
// "/etc/os-release", statvfs and the process's locale environment. Those
// files are found through Veltra::KernelPath, so a test root can stand in for
// them. Nothing here throws; a fact that cannot be
// learnt gives the fallback named beside it.
#include <cstdint>
#include <string>
#include <utility>

class SystemInfoCollect {
public:
    static std::string CpuIdentifier();  // "N/A"
    static std::string CpuVendor();      // "Apple" when the identifier names Apple, else "N/A"
    static std::uint32_t CpuSpeedMhz();  // 0
    static std::uint32_t MemorySizeMb(); // 0
    static int DiskSizeMb();             // -1 or 0
    static std::string OsVersion();      // "N/A"
    static std::string Distribution();   // "Mac OS X" on macOS; the OS name elsewhere, "N/A"
    static std::string KernelVersion();
    static std::string ComputerName();
    static std::string OsName(); // "Mac" for Darwin
    static std::string Architecture();
    static std::string ISOLangCode();        // empty
    static std::string CountryCode();        // empty
    static std::string ISOLangCountryCode(); // language "_" country
    // The value of `key` in the properties file `file`; empty on any failure.
    static std::string GetPropertyFromFile(const std::string& key, const std::string& file);

    // The building blocks, for the layouts this machine does not run.

    // Disk size from the first local device line of "df -lm": the size column
    // when the line has 9 columns and is mounted at "/", 0 for another mount
    // point or a size that is no number, -1 for another column count.
    static int DiskSizeFromDfLine(const std::string& line);
    // Runs "df -lm | grep ^/dev/ | head -n 1" and reads it as above.
    static int DiskSizeMbFromDf();
    // The locale setting of the user ("defaults read .GlobalPreferences AppleLocale").
    static std::string LocaleFromDefaults();
    // The locale of the process environment (LC_ALL, LC_MESSAGES, LANG) without
    // its character set and modifier; empty for "C", "POSIX" or none.
    static std::string LocaleFromEnvironment();
    // Language and country of a locale text such as "de_DE".
    static std::pair<std::string, std::string> SplitLocale(const std::string& locale);
    // "Mac" when `systemName` is "darwin" in any letter case, else unchanged.
    static std::string OsNameFor(const std::string& systemName);
    // The vendor when known, else "Apple" if the identifier contains it, else "N/A".
    static std::string VendorOrFallback(const std::string& vendor, const std::string& identifier);
};
