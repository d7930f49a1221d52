/*
 * Gives typed access to the settings of one scan profile, usually with a default for a missing or
 * malformed value. A setting of an engine section is looked up under the section's own key first,
 * then under a general key or in a built-in list. A group of settings is read together and cached
 * as a Hot with the generation it was read at; accessors such as skipable() go through hot(),
 * which reads the group again once generation() has changed. The read...() methods bypass that
 * cache: they fill it and serve what it cannot answer.
 */
#include "vlavcommon/ScanProfile.h"

#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <optional>

namespace VELTRA {

namespace {

// The suffix brings its own dot: EngineA with ".Disinfect" gives "EngineA.Disinfect". An unknown
// section gives "INVALID.Disinfect", a key that normally is absent and so leads to the fallback.
std::string sectionKey(ScanProfile::EngineSection section, const char* suffix)
{
    return ScanProfile::sectionToString(section) + suffix;
}

// The section's own value when its key is present and well-formed; otherwise the fallback.
// A missing key is the usual case and is asked first: the configuration's typed getters
// throw for it, and every scan reads these keys.
template <typename Read, typename Fallback>
auto sectionOr(const ScanProfile& profile, const std::string& key, Read read, Fallback fallback)
    -> decltype(fallback())
{
    // Fetched once, so that the test for the key and the read ask the same object.
    auto config = profile.configuration();
    if (!config->has(key))
        return fallback();
    try {
        // A value that does not parse, such as "maybe" for a bool, makes the getter throw and is
        // treated like a missing key.
        return read(*config, key);
    } catch (const Poco::Exception&) {
        return fallback();
    }
}

} // namespace

ScanProfile::ScanProfile() : AProfile(Veltra::SystemPath("/etc/veltra/vlav.ini"), "default") {}

ScanProfile::ScanProfile(const std::string& sharedFile, const std::string& name) : AProfile(sharedFile, name) {}

// Called from the initialiser list below, so that a null pointer throws before the base class is
// built from it.
static const ScanProfile& checked(const Poco::SharedPtr<ScanProfile>& other)
{
    if (!other)
        throw Poco::NullPointerException("scan profile");
    return *other;
}

// Copies the pointer to the cache, not the cache: both profiles then use one Hot under one lock,
// and a refresh through either serves both.
ScanProfile::ScanProfile(const Poco::SharedPtr<ScanProfile>& other)
    : AProfile(checked(other), ShareLayers{}), m_hotCache(other->m_hotCache)
{
}

// Returns a copy, so the caller holds no lock and sees values that belong to one refresh.
ScanProfile::Hot ScanProfile::hot() const
{
    // Taken before the settings are read: a change meanwhile makes the next call read
    // them again.
    const std::uint64_t now = generation();
    {
        std::lock_guard<std::mutex> lock(m_hotCache->lock);
        if (m_hotCache->valid && m_hotCache->hot.generation == now)
            return m_hotCache->hot;
    }
    // The settings are read without the cache's lock. Two threads may do this at once and the
    // later store wins; if it carries an older generation, the next call sees the mismatch and
    // reads again.
    Hot fresh;
    fresh.generation = now;
    fresh.usedEngine = readUsedEngine();
    // On a malformed value the optional stays empty. ScanCacheClientEnabled() then reads the key
    // again and throws to its own caller, while users of the other cached settings are not
    // disturbed.
    try {
        fresh.scanCacheClientEnabled = readScanCacheClientEnabled();
    } catch (const Poco::Exception&) {
    }
    fresh.skipable = getBool("common.Skipable", true);
    // These are the sections that known() accepts. The two must change together, or an accessor
    // would return a cached value that was never filled.
    for (const EngineSection section : {EngineA, EngineB, all}) {
        fresh.scanArchives[section] = readScanArchives(section);
        fresh.maxArchiveSize[section] = readMaxArchiveSize(section);
        fresh.disinfect[section] = readDisinfect(section);
    }
    fresh.maxAcceptQSize = getUInt("Server.MaxAcceptQueueSize", 100);
    std::lock_guard<std::mutex> lock(m_hotCache->lock);
    m_hotCache->hot = fresh;
    m_hotCache->valid = true;
    return fresh;
}

namespace {

// Tells whether hot() holds values for the section; the accessors read the configuration directly
// for others.
bool known(ScanProfile::EngineSection section)
{
    return section == ScanProfile::EngineA || section == ScanProfile::EngineB || section == ScanProfile::all;
}

} // namespace

ScanProfile::~ScanProfile() = default;

// The text is also the prefix of the section's configuration keys, so changing it changes which
// entries are read.
std::string ScanProfile::sectionToString(EngineSection section)
{
    switch (section) {
    case EngineA:
        return "EngineA";
    case EngineB:
        return "EngineB";
    case all:
        return "all";
    default:
        return "INVALID";
    }
}

// Expands "all" into the single engines. An unknown section gives an empty list, so a loop over
// the result does nothing.
std::vector<ScanProfile::EngineSection> ScanProfile::sectionToList(EngineSection section)
{
    switch (section) {
    case all:
        return {EngineA, EngineB};
    case EngineA:
    case EngineB:
        return {section};
    default:
        return {};
    }
}

// Accepts the two engine names in this exact spelling. "all" gives unknown, so this is not the
// full inverse of sectionToString().
ScanProfile::EngineSection ScanProfile::stringToSection(const std::string& text)
{
    if (text == "EngineA")
        return EngineA;
    if (text == "EngineB")
        return EngineB;
    return unknown;
}

std::string ScanProfile::filetypeToString(FileTypes type)
{
    switch (type) {
    case allFiles:
        return "all";
    case exec:
        return "exec";
    default:
        return "INVALID";
    }
}

// A colon-separated list, which fileExtensions() returns for a section without its own. It is
// built on first use and the reference stays valid from then on.
const std::string& ScanProfile::defaultExtensions()
{
    // The first piece is a std::string because two plain literals cannot be joined with "+".
    static const std::string list = std::string("exe:com:dll") + ":doc:xls:ppt:pps" +
                                    ":docx:docm:xlsx:xlsm:pptx:ppsx:ppsm:pptm" + ":odt:ods:odp" + ":pdf";
    return list;
}

const std::string& ScanProfile::defaultExcludeExtensions()
{
    static const std::string list =
        std::string("aiff:aif:iff:m3u:mid:mpa:ra:wma:mp3:aac:wav") +
        ":au:avi:mov:mp4:m4v:m4a:m4b:caf:mng:mov:qt:wmv:3g2:3gp:asf:asx:flv:rm:swf:vob" +
        ":png:jpg:jpg:psd:jfif:exif:tiff:gif:bmp" + ":ai:drw:ps:eps:svg" + ":gam:nes:rom:sav" +
        ":zip:rar:7z:deb:gz:pkg:rpm:sit:sitx:tar.gz:zipx:dmg:iso:toast:vcd:raw:gho:squashfs" + ":fnt:fon:otf:ttf";
    return list;
}

// Server
std::string ScanProfile::logPath() const { return getText("Server.LogPath", Veltra::SystemPath("/var/log/veltra/")); }
unsigned int ScanProfile::maxThreads() const { return getUInt("Server.MaxThreads", 30); }
unsigned int ScanProfile::minThreads() const { return getUInt("Server.MinThreads", 2); }
unsigned int ScanProfile::maxAcceptQSize() const { return hot().maxAcceptQSize; }
std::string ScanProfile::socketPath() const
{
    return getText("Server.Socket", Veltra::SystemPath("/var/run/veltra/avsock"));
}
std::string ScanProfile::ScanServerTypeName() const { return getText("ScanServerTypeName", ""); }
std::string ScanProfile::RemoteScanFail() const { return getText("RemoteScanFail", ""); }
std::string ScanProfile::RemoteServerListenPort() const { return getText("RemoteServer.ListeningPort", ""); }
std::string ScanProfile::ServerIpPort() const { return getText("RemoteServer.ServerIpPort", ""); }
int ScanProfile::ServerType() const { return getInt("RemoteServer.ServerType", 4); }

// Scan cache
unsigned int ScanProfile::ScanCacheCleanInterval() const
{
    return getUInt("ScanCache.PersistentCacheCleanInterval", 720);
}
unsigned int ScanProfile::ScanCacheCoreInfoQueryInterval() const
{
    return getUInt("ScanCache.CoreInfoQueryInterval", 300);
}
bool ScanProfile::ScanCacheClientEnabled() const
{
    // One copy is both tested and dereferenced, so a refresh by another thread cannot come between
    // the two steps.
    const Hot settings = hot();
    return settings.scanCacheClientEnabled ? *settings.scanCacheClientEnabled : readScanCacheClientEnabled();
}
bool ScanProfile::readScanCacheClientEnabled() const
{
    // Deliberately without the default-on-failure rule: a malformed value is reported.
    return configuration()->getBool("ScanCacheClient.Enable", true);
}
bool ScanProfile::ScanCacheClientUseRemoteCache() const { return getBool("ScanCacheClient.UseRemoteCache", false); }
bool ScanProfile::ScanCacheClientReadOnly() const { return getBool("ScanCacheClient.ReadOnly", false); }
std::string ScanProfile::ScanCacheClientIpPort() const { return getText("ScanCacheClient.IpPort", ""); }
std::string ScanProfile::ScanCacheClientDataBase() const
{
    return getText("ScanCacheClient.DataBase", Veltra::SystemPath("/usr/local/share/.vlscancache.db"));
}
int ScanProfile::ScanCacheClientType() const { return getInt("ScanCacheClient.Type", 2); }
bool ScanProfile::ScanCacheClientUseSSL() const { return getBool("ScanCacheClient.UseSSL", false); }

// common.
bool ScanProfile::isActive() const { return getBool("common.Enabled", true); }
unsigned int ScanProfile::maxFileSize() const { return getUInt("common.MaxFileSize", 0); }
int ScanProfile::maxArchiveDepth() const { return getInt("common.MaxArchiveDepth", 32); }
std::string ScanProfile::timeStampFormat() const { return getText("common.TimeStampFormat", "%Y-%m-%d %H:%M:%S"); }
bool ScanProfile::createTimeStamp() const { return getBool("common.TimeStamp", false); }
bool ScanProfile::createMD5Sum() const { return getBool("common.MD5Sum", false); }
bool ScanProfile::stopOnFound() const { return getBool("common.StopOnFound", true); }
bool ScanProfile::skipable() const { return hot().skipable; }
unsigned int ScanProfile::ScanTimeoutSeconds() const { return getUInt("common.ScanTimeoutSeconds", 0); }
bool ScanProfile::moveToQuarantine() const { return getBool("common.Quarantine", false); }
std::string ScanProfile::quarantinePath() const
{
    return getText("common.QuarantinePath", Veltra::SystemPath("/var/lib/veltra/quarantine"));
}
bool ScanProfile::DetectPup() const { return getBool("common.DetectPUP", true); }
ScanProfile::EngineSection ScanProfile::usedEngine() const
{
    return hot().usedEngine;
}
// Any text other than the two exact engine names selects all engines, so a misspelt name widens
// the scan and does not switch it off.
ScanProfile::EngineSection ScanProfile::readUsedEngine() const
{
    const std::string text = getText("common.Engines", "all");
    if (text == "EngineA")
        return EngineA;
    if (text == "EngineB")
        return EngineB;
    return all;
}
std::string ScanProfile::excludePaths() const { return getText("common.ExcludePaths", ""); }
std::string ScanProfile::excludeMasks() const { return getText("common.ExcludeMasks", ""); }

// Per engine section. The section's own key must be present and well-formed; otherwise the
// fallback key is read with the usual default-on-failure rule.
bool ScanProfile::disinfect(EngineSection section) const
{
    // An unknown section has no cached value. It is read directly and normally ends at
    // "common.Disinfect".
    return known(section) ? hot().disinfect[section] : readDisinfect(section);
}

// With "EngineA.Disinfect" true and "common.Disinfect" false, EngineA gives true and an EngineB
// without its own key gives false. The section "all" has a key of its own, "all.Disinfect", and
// does not combine the engines.
bool ScanProfile::readDisinfect(EngineSection section) const
{
    return sectionOr(
        *this, sectionKey(section, ".Disinfect"),
        [](const Poco::Util::AbstractConfiguration& c, const std::string& k) { return c.getBool(k); },
        [this] { return getBool("common.Disinfect", false); });
}

bool ScanProfile::scanArchives(EngineSection section) const
{
    return known(section) ? hot().scanArchives[section] : readScanArchives(section);
}

// Same lookup as readDisinfect(), but the last default is true: archives are scanned unless a key
// says otherwise.
bool ScanProfile::readScanArchives(EngineSection section) const
{
    return sectionOr(
        *this, sectionKey(section, ".ScanArchives"),
        [](const Poco::Util::AbstractConfiguration& c, const std::string& k) { return c.getBool(k); },
        [this] { return getBool("common.ScanArchives", true); });
}

unsigned int ScanProfile::maxArchiveSize(EngineSection section) const
{
    return known(section) ? hot().maxArchiveSize[section] : readMaxArchiveSize(section);
}

// If "EngineB.MaxArchiveSize" is "abc", the result is "common.MaxArchiveSize", or 0 if that is
// missing or malformed too.
unsigned int ScanProfile::readMaxArchiveSize(EngineSection section) const
{
    return sectionOr(
        *this, sectionKey(section, ".MaxArchiveSize"),
        [](const Poco::Util::AbstractConfiguration& c, const std::string& k) { return c.getUInt(k); },
        [this] { return getUInt("common.MaxArchiveSize", 0); });
}

// Reduces the setting to a bool: true for exactly "exec", false for "all" and any other text. It
// is not part of the cache, so each call reads the configuration.
bool ScanProfile::fileTypes(EngineSection section) const
{
    const std::string text = sectionOr(
        *this, sectionKey(section, ".FileTypes"),
        [](const Poco::Util::AbstractConfiguration& c, const std::string& k) { return c.getString(k); },
        [this] { return getText("common.FileTypes", "all"); });
    return text == "exec";
}

// The fallback key stands at the top level, without the "common." prefix that the other sections'
// fallbacks use.
unsigned int ScanProfile::connectMaxCount(EngineSection section) const
{
    return sectionOr(
        *this, sectionKey(section, ".MaxConnectionCount"),
        [](const Poco::Util::AbstractConfiguration& c, const std::string& k) { return c.getUInt(k); },
        [this] { return getUInt("MaxConnectionCount", 20); });
}

// There is no general key to fall back on: a section without its own entry gives an empty string.
std::string ScanProfile::libraryPath(EngineSection section) const
{
    return getText(sectionKey(section, ".LibPath"), "");
}

std::string ScanProfile::databasePath(EngineSection section) const
{
    // Returns before a key is built, so "INVALID.DBPath" is never looked up.
    if (section == unknown)
        return std::string();
    return getText(sectionKey(section, ".DBPath"), "");
}

// The fallback is the built-in list, not a "common." key. A section's own list replaces it
// entirely and does not add to it.
std::string ScanProfile::fileExtensions(EngineSection section) const
{
    return sectionOr(
        *this, sectionKey(section, ".Extensions"),
        [](const Poco::Util::AbstractConfiguration& c, const std::string& k) { return c.getString(k); },
        [this] { return defaultExtensions(); });
}

// Works like fileExtensions(): to extend the built-in exclusions, a section has to repeat them in
// its own list.
std::string ScanProfile::fileExcludeExtensions(EngineSection section) const
{
    return sectionOr(
        *this, sectionKey(section, ".ExcludeExtensions"),
        [](const Poco::Util::AbstractConfiguration& c, const std::string& k) { return c.getString(k); },
        [this] { return defaultExcludeExtensions(); });
}

// Lists the engines that have settings, whichever usedEngine() selects.
std::vector<ScanProfile::EngineSection> ScanProfile::engines() const
{
    std::vector<EngineSection> result;
    Poco::Util::AbstractConfiguration::Keys keys;
    // Without a parent key this gives the top-level names, so an entry "EngineA.DBPath" shows up
    // as "EngineA". Other names, such as "common", are passed over below.
    configuration()->keys(keys);
    for (const auto& key : keys) {
        if (key == "EngineA")
            result.push_back(EngineA);
        else if (key == "EngineB")
            result.push_back(EngineB);
    }
    return result;
}

} // namespace VELTRA
