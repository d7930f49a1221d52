/*
 * Collects facts about the host: processor, memory, disk, operating system and locale. Sources are
 * sysctl in Apple builds, text files read through fieldOf elsewhere, and also Poco, statvfs and
 * short command pipelines. Failures do not reach the caller as errors but as a fallback such as
 * "N/A", 0, -1 or an empty string, depending on the method. The parsing steps are methods of their
 * own, separate from the calls that fetch the text.
 */
#include "vlavcommon/SystemInfoCollect.h"

#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/UnixPipeCommands.h"
#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <sys/statvfs.h>

#include <cstdlib>
#include <optional>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace {

constexpr const char* NotAvailable = "N/A";
constexpr std::uint64_t BytesPerMb = 1048576;
constexpr int DfColumns = 9;

// This asks ProgramInfo for the layout, whereas the __APPLE__ blocks are settled at build time.
// Code that branches on it has to compile on both platforms.
bool onMacOS() { return Veltra::ProgramInfo::CurrentLayout() == Veltra::ProgramInfo::Layout::MacOS; }

std::vector<std::string> tokens(const std::string& text, const std::string& separators)
{
    // Ignoring empty tokens folds a run of blanks into one separator, which the column count in
    // DiskSizeFromDfLine relies on.
    Poco::StringTokenizer t(text, separators, Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return std::vector<std::string>(t.begin(), t.end());
}

// The value of the first line "key <separator> value" of a file below the
// installation root; nothing when the file or the key is missing.
std::optional<std::string> fieldOf(const char* file, const std::string& key, char separator)
{
    try {
        Poco::FileInputStream in(Veltra::KernelPath(file));
        std::string line;
        while (std::getline(in, line)) {
            // Only the first separator splits the line, so the value may contain that character
            // again.
            const std::string::size_type at = line.find(separator);
            if (at == std::string::npos)
                continue;
            // The whole trimmed key must match: asking for "NAME" passes over a "PRETTY_NAME"
            // line.
            if (Poco::trim(line.substr(0, at)) != key)
                continue;
            std::string value = Poco::trim(line.substr(at + 1));
            // One pair of matching quotes is removed, as os-release allows them: "\"22.04\""
            // becomes 22.04. The size check keeps a lone quote character from counting as both
            // ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::string nonEmptyOr(const std::optional<std::string>& value, const char* fallback)
{
    // A key that is there with an empty value is treated like a missing one.
    return value && !value->empty() ? *value : std::string(fallback);
}

#if defined(__APPLE__)
std::string sysctlText(const char* name)
{
    char buffer[64] = {};
    std::size_t size = sizeof buffer;
    // A value longer than the buffer makes the call fail, so the result is then empty and not cut
    // short.
    if (::sysctlbyname(name, buffer, &size, nullptr, 0) != 0)
        return {};
    return Poco::trim(std::string(buffer, ::strnlen(buffer, sizeof buffer)));
}

std::uint64_t sysctlNumber(const char* name)
{
    // Starting from zero matters: a 4-byte sysctl value fills just the low half on a little-endian
    // processor, and the upper half must already be clear.
    std::uint64_t value = 0;
    std::size_t size = sizeof value;
    if (::sysctlbyname(name, &value, &size, nullptr, 0) != 0)
        return 0;
    return value;
}
#endif

std::string userLocale()
{
    return onMacOS() ? SystemInfoCollect::LocaleFromDefaults() : SystemInfoCollect::LocaleFromEnvironment();
}

} // namespace

std::string SystemInfoCollect::CpuIdentifier()
{
#if defined(__APPLE__)
    const std::string brand = sysctlText("machdep.cpu.brand_string");
    return brand.empty() ? NotAvailable : brand;
#else
    return nonEmptyOr(fieldOf("/proc/cpuinfo", "model name", ':'), NotAvailable);
#endif
}

std::string SystemInfoCollect::CpuVendor()
{
#if defined(__APPLE__)
    const std::string vendor = sysctlText("machdep.cpu.vendor");
#else
    const std::string vendor = fieldOf("/proc/cpuinfo", "vendor_id", ':').value_or("");
#endif
    // CpuIdentifier is queried only when there is no vendor, since VendorOrFallback ignores the
    // identifier otherwise.
    return VendorOrFallback(vendor, vendor.empty() ? CpuIdentifier() : std::string());
}

std::string SystemInfoCollect::VendorOrFallback(const std::string& vendor, const std::string& identifier)
{
    if (!vendor.empty())
        return vendor;
    // With no vendor, the identifier "Apple M1" gives "Apple", and anything without that word
    // gives "N/A".
    return identifier.find("Apple") != std::string::npos ? "Apple" : NotAvailable;
}

std::uint32_t SystemInfoCollect::CpuSpeedMhz()
{
#if defined(__APPLE__)
    // The value is in hertz: 2400000000 becomes 2400. A failed query yields 0.
    return static_cast<std::uint32_t>(sysctlNumber("hw.cpufrequency") / 1000000);
#else
    double mhz = 0;
    // The range is checked before the cast because converting a double that does not fit an
    // unsigned 32-bit integer is undefined. The fraction is cut off: "2394.454" gives 2394.
    if (auto text = fieldOf("/proc/cpuinfo", "cpu MHz", ':'); text && Poco::NumberParser::tryParseFloat(*text, mhz) &&
                                                            mhz > 0 && mhz < 4294967295.0)
        return static_cast<std::uint32_t>(mhz);
    return 0;
#endif
}

std::uint32_t SystemInfoCollect::MemorySizeMb()
{
#if defined(__APPLE__)
    return static_cast<std::uint32_t>(sysctlNumber("hw.memsize") / BytesPerMb);
#else
    // "MemTotal:       16314116 kB"
    const auto text = fieldOf("/proc/meminfo", "MemTotal", ':');
    if (!text)
        return 0;
    const std::vector<std::string> parts = tokens(*text, " \t");
    Poco::UInt64 kb = 0;
    if (parts.empty() || !Poco::NumberParser::tryParseUnsigned64(parts[0], kb))
        return 0;
    // The file counts in kB, so the 16314116 above becomes 15931 MB, rounded down.
    return static_cast<std::uint32_t>(kb / 1024);
#endif
}

int SystemInfoCollect::DiskSizeFromDfLine(const std::string& line)
{
    const std::vector<std::string> parts = tokens(line, " \t\r\n");
    // A usable df line has nine blank-separated columns, the size second and the mount point last.
    // Any other count gives -1, be it empty output or a mount point with a space in it. A
    // well-formed line for a mount point other than "/", or with an unreadable size, gives 0.
    if (parts.size() != DfColumns)
        return -1;
    if (parts[8] != "/")
        return 0;
    int size = 0;
    return Poco::NumberParser::tryParse(parts[1], size, ',') ? size : 0;
}

int SystemInfoCollect::DiskSizeMbFromDf()
{
    // Execute returns an empty string when a step fails, including grep finding no match, and
    // DiskSizeFromDfLine turns that into -1.
    const std::string line =
        VELTRA::UnixPipeCommands::Execute({{"df", "-lm"}, {"grep", "^/dev/"}, {"head", "-n", "1"}}, true);
    return DiskSizeFromDfLine(line);
}

int SystemInfoCollect::DiskSizeMb()
{
    if (onMacOS())
        return DiskSizeMbFromDf();
    struct statvfs info {};
    if (::statvfs(Veltra::SystemPath("/").c_str(), &info) != 0)
        return -1;
    // Widening to 64 bits before multiplying avoids overflow where the field is narrower. For
    // example, 122096646 blocks of 4096 bytes give 476940 MB. Sizes beyond the int range are
    // capped at INT32_MAX.
    const std::uint64_t mb = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize / BytesPerMb;
    return mb > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(mb);
}

std::string SystemInfoCollect::OsVersion()
{
#if defined(__APPLE__)
    const std::string version = sysctlText("kern.osproductversion");
    return version.empty() ? NotAvailable : version;
#else
    return nonEmptyOr(fieldOf("/etc/os-release", "VERSION_ID", '='), NotAvailable);
#endif
}

std::string SystemInfoCollect::Distribution()
{
    if (onMacOS())
        return "Mac OS X";
    return nonEmptyOr(fieldOf("/etc/os-release", "NAME", '='), NotAvailable);
}

std::string SystemInfoCollect::KernelVersion() { return Poco::Environment::osVersion(); }

std::string SystemInfoCollect::ComputerName() { return Poco::Environment::nodeName(); }

std::string SystemInfoCollect::OsName() { return OsNameFor(Poco::Environment::osName()); }

std::string SystemInfoCollect::OsNameFor(const std::string& systemName)
{
    // The comparison ignores case, so "Darwin" becomes "Mac"; other names pass through unchanged.
    return Poco::icompare(systemName, "darwin") == 0 ? "Mac" : systemName;
}

std::string SystemInfoCollect::Architecture() { return Poco::Environment::osArchitecture(); }

std::string SystemInfoCollect::LocaleFromDefaults()
{
    // The command's output is returned as it came; a trailing newline is trimmed later by tokens()
    // in SplitLocale.
    return VELTRA::UnixPipeCommands::Execute({{"defaults", "read", ".GlobalPreferences", "AppleLocale"}}, true);
}

std::string SystemInfoCollect::LocaleFromEnvironment()
{
    // The order is the POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A
    // variable set to an empty string counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string locale(value);
        // Encoding and modifier are cut off: "de_DE.UTF-8@euro" becomes "de_DE". Without either,
        // find_first_of returns npos and the whole text stays.
        locale = locale.substr(0, locale.find_first_of(".@"));
        // These name no language, so the search ends here without looking at the remaining
        // variables. "C.UTF-8" lands here too, as its suffix is already gone.
        if (locale == "C" || locale == "POSIX")
            return {};
        return locale;
    }
    return {};
}

std::pair<std::string, std::string> SystemInfoCollect::SplitLocale(const std::string& locale)
{
    const std::vector<std::string> parts = tokens(locale, "_");
    // "pt_BR" gives {"pt", "BR"}, "en" gives {"en", ""}, and an empty locale gives two empty
    // strings.
    return {parts.size() > 0 ? parts[0] : std::string(), parts.size() > 1 ? parts[1] : std::string()};
}

std::string SystemInfoCollect::ISOLangCode() { return SplitLocale(userLocale()).first; }

std::string SystemInfoCollect::CountryCode() { return SplitLocale(userLocale()).second; }

std::string SystemInfoCollect::ISOLangCountryCode()
{
    const auto [language, country] = SplitLocale(userLocale());
    return language + "_" + country;
}

std::string SystemInfoCollect::GetPropertyFromFile(const std::string& key, const std::string& file)
{
    if (file.empty())
        return {};
    try {
        // Only a regular file: the properties reader never ends on a stream
        // that fails at once, as a folder's does.
        Poco::File source(file);
        if (!source.exists() || !source.isFile() || !source.canRead())
            return {};
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config(new Poco::Util::PropertyFileConfiguration(file));
        return config->getString(key, "");
    } catch (...) {
        return {};
    }
}
