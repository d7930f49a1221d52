#include "vlavcommon/AProfile.h"

#include "vlavcommon/RegularFile.h"
#include "vlutil/MonotonicSeconds.h"
#include "vlutil/SystemPath.h"

#include <Poco/Ascii.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Util/MapConfiguration.h>

#include <ctime>
#include <sstream>

namespace VELTRA {

using Poco::Util::AbstractConfiguration;
using Poco::Util::LayeredConfiguration;
using Poco::Util::MapConfiguration;
using Poco::Util::PropertyFileConfiguration;

const std::string AProfile::KeyNotFound = "PROFILE_KEY_NOT_FOUND";

namespace {

constexpr int OwnLayerPriority = -100;
constexpr int SharedLayerPriority = 0;

bool ensureFile(const std::string& path)
{
    try {
        Poco::File file(path);
        if (!file.exists())
            file.createFile();
        return file.exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

std::string ownFileFor(const std::string& sharedFile, const std::string& name)
{
    if (!name.empty()) {
        const auto slash = sharedFile.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : sharedFile.substr(0, slash);
        return folder + "/" + name + ".profile";
    }
    const auto dot = sharedFile.rfind('.');
    return (dot == std::string::npos ? sharedFile : sharedFile.substr(0, dot)) + ".profile";
}

// Own files are written one "key: value" line per key and read back line by line, so a key
// holding a line break or a separator, or one read as a comment, would come back as other
// keys (for example an engine library path that the caller was never allowed to set).
bool storableKey(const std::string& key)
{
    if (key.find_first_of("\r\n=:") != std::string::npos)
        return false;
    if (key.front() == '#' || key.front() == '!')
        return false;
    // The reader trims keys, so blanks at either end would be lost.
    return !Poco::Ascii::isSpace(key.front()) && !Poco::Ascii::isSpace(key.back());
}

// A property layer read from a regular file only: a folder or a FIFO named as a profile
// file would otherwise be read for ever. Null when the file cannot be read.
Poco::AutoPtr<PropertyFileConfiguration> loadProperties(const std::string& path)
{
    std::string text;
    if (!ReadRegularFile(path, text))
        return {};
    std::istringstream in(text);
    try {
        return new PropertyFileConfiguration(in);
    } catch (const Poco::Exception&) {
        return {};
    }
}

void dumpBlock(const AbstractConfiguration& cfg, const std::string& prefix, std::string& out);

std::string effectiveValue(const AbstractConfiguration& cfg, const std::string& key)
{
    try {
        return cfg.getString(key);
    } catch (const Poco::Exception&) {
        return cfg.getRawString(key, "");
    }
}

void dumpKey(const AbstractConfiguration& cfg, const std::string& fullKey, const std::string& shownKey,
             std::string& out)
{
    if (cfg.hasProperty(fullKey))
        out += shownKey + " = " + effectiveValue(cfg, fullKey) + "\n";
    else
        dumpBlock(cfg, fullKey, out);
}

void dumpBlock(const AbstractConfiguration& cfg, const std::string& prefix, std::string& out)
{
    out += "[" + prefix + "]\n";
    AbstractConfiguration::Keys keys;
    cfg.keys(prefix, keys);
    for (const auto& key : keys)
        dumpKey(cfg, prefix + "." + key, key, out);
}

} // namespace

namespace {

// Counts a change when it is complete, however it ends.
struct Counted {
    explicit Counted(std::atomic<std::uint64_t>& generation) : m_generation(generation) {}
    ~Counted() { ++m_generation; }
    std::atomic<std::uint64_t>& m_generation;
};

} // namespace

const std::string AProfile::CreatorKey = "Profile.CreatorUid";

AProfile::AProfile(const std::string& sharedFile, const std::string& name)
    : m_configuration(new LayeredConfiguration),
      m_name(name),
      m_changeLock(std::make_shared<std::mutex>()),
      m_generation(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    if (sharedFile.empty())
        return;

    if (ensureFile(sharedFile)) {
        if (auto shared = loadProperties(sharedFile))
            m_configuration->add(shared, SharedLayerPriority, false);
    }

    if (name == "default" || (name.empty() && sharedFile == Veltra::SystemPath("/etc/veltra/vlav.ini"))) {
        m_configuration->add(new MapConfiguration, OwnLayerPriority, true);
        return;
    }

    m_ownFile = ownFileFor(sharedFile, name);
    Poco::AutoPtr<PropertyFileConfiguration> own = ensureFile(m_ownFile) ? loadProperties(m_ownFile) : nullptr;
    if (!own) {
        m_configuration->add(new MapConfiguration, OwnLayerPriority, true);
        return;
    }
    m_configuration->add(own, OwnLayerPriority, true);
    m_writeable = own;
}

AProfile::AProfile(const AProfile& other, ShareLayers)
    : m_configuration(other.m_configuration),
      m_writeable(other.m_writeable),
      m_ownFile(other.m_ownFile),
      m_name(other.m_name),
      m_updateTime(other.m_updateTime.load()),
      m_changeLock(other.m_changeLock),
      m_generation(other.m_generation)
{
}

AProfile::~AProfile() = default;

Poco::AutoPtr<LayeredConfiguration> AProfile::configuration() const
{
    return m_configuration;
}

Poco::AutoPtr<PropertyFileConfiguration> AProfile::writeable_configuration() const
{
    return m_writeable;
}

std::string AProfile::getText(const std::string& key, const std::string& defaultValue) const
{
    try {
        return m_configuration->getString(key, defaultValue);
    } catch (const Poco::Exception&) {
        return defaultValue;
    }
}

std::string AProfile::value(const std::string& key) const
{
    return getText(key, KeyNotFound);
}

bool AProfile::saveOwnFile()
{
    if (!m_writeable)
        return true;
    std::ostringstream text;
    m_writeable->save(text);
    return ReplaceFile(m_ownFile, text.str());
}

bool AProfile::setValue(const std::string& key, const std::string& value)
{
    if (key.empty() || value.empty() || value == KeyNotFound || !storableKey(key))
        return false;
    // One change of this profile at a time: its layer and its file move together.
    std::lock_guard<std::mutex> lock(*m_changeLock);
    // Counted once the layer holds what it ends with (the change, or what it had).
    Counted counted(*m_generation);
    try {
        const std::string before = m_writeable ? m_writeable->getRawString(key, KeyNotFound) : KeyNotFound;
        m_configuration->setString(key, value);
        if (!saveOwnFile()) {
            // Kept in memory only, a change would be lost at the next start: take it back.
            if (before == KeyNotFound)
                m_writeable->remove(key);
            else
                m_writeable->setString(key, before);
            return false;
        }
    } catch (const Poco::Exception&) {
        return false;
    }
    m_updateTime = static_cast<int64_t>(Veltra::MonotonicSeconds());
    return true;
}

void AProfile::deleteKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(*m_changeLock);
    Counted counted(*m_generation);
    try {
        m_configuration->remove(key);
        saveOwnFile();
    } catch (...) {
    }
}

unsigned int AProfile::CreatorUid() const
{
    // Only the profile's own file says who made it: a key of the shared file would
    // hand every profile to one user.
    if (!m_writeable)
        return 0;
    try {
        return m_writeable->getUInt(CreatorKey, 0);
    } catch (const Poco::Exception&) {
        return 0;
    }
}

void AProfile::deleteProfile()
{
    if (m_ownFile.empty())
        return;
    Poco::File file(m_ownFile);
    if (file.exists())
        file.remove();
}

std::string AProfile::toString() const
{
    std::string out;
    AbstractConfiguration::Keys keys;
    m_configuration->keys(keys);
    for (const auto& key : keys)
        dumpKey(*m_configuration, key, key, out);
    return out;
}

std::string AProfile::Name() const
{
    return m_name;
}

int64_t AProfile::updateTime() const
{
    return m_updateTime.load();
}

std::string AProfile::ownFilePath() const
{
    return m_ownFile;
}

int AProfile::getInt(const std::string& key, int defaultValue) const
{
    try {
        return m_configuration->getInt(key, defaultValue);
    } catch (const Poco::Exception&) {
        return defaultValue;
    }
}

unsigned int AProfile::getUInt(const std::string& key, unsigned int defaultValue) const
{
    try {
        return m_configuration->getUInt(key, defaultValue);
    } catch (const Poco::Exception&) {
        return defaultValue;
    }
}

bool AProfile::getBool(const std::string& key, bool defaultValue) const
{
    try {
        return m_configuration->getBool(key, defaultValue);
    } catch (const Poco::Exception&) {
        return defaultValue;
    }
}

} // namespace VELTRA
