#include "vlavcommon/AProfile.h"

#include "vlutil/SystemPath.h"

#include <Poco/Ascii.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Util/MapConfiguration.h>

#include <ctime>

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

AProfile::AProfile(const std::string& sharedFile, const std::string& name)
    : m_configuration(new LayeredConfiguration), m_name(name)
{
    if (sharedFile.empty())
        return;

    if (ensureFile(sharedFile)) {
        try {
            m_configuration->add(new PropertyFileConfiguration(sharedFile), SharedLayerPriority, false);
        } catch (const Poco::Exception&) {
        }
    }

    if (name == "default" || (name.empty() && sharedFile == Veltra::SystemPath("/etc/veltra/vlav.ini"))) {
        m_configuration->add(new MapConfiguration, OwnLayerPriority, true);
        return;
    }

    m_ownFile = ownFileFor(sharedFile, name);
    if (!ensureFile(m_ownFile)) {
        m_configuration->add(new MapConfiguration, OwnLayerPriority, true);
        return;
    }
    try {
        Poco::AutoPtr<PropertyFileConfiguration> own(new PropertyFileConfiguration(m_ownFile));
        m_configuration->add(own, OwnLayerPriority, true);
        m_writeable = own;
    } catch (const Poco::Exception&) {
    }
}

AProfile::AProfile(const AProfile& other, ShareLayers)
    : m_configuration(other.m_configuration),
      m_writeable(other.m_writeable),
      m_ownFile(other.m_ownFile),
      m_name(other.m_name),
      m_updateTime(other.m_updateTime.load())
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

void AProfile::saveOwnFile()
{
    if (m_writeable)
        m_writeable->save(m_ownFile);
}

bool AProfile::setValue(const std::string& key, const std::string& value)
{
    if (key.empty() || value.empty() || value == KeyNotFound || !storableKey(key))
        return false;
    try {
        m_configuration->setString(key, value);
        saveOwnFile();
    } catch (const Poco::Exception&) {
        return false;
    }
    m_updateTime = static_cast<int64_t>(std::time(nullptr));
    return true;
}

void AProfile::deleteKey(const std::string& key)
{
    try {
        m_configuration->remove(key);
        saveOwnFile();
    } catch (...) {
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
