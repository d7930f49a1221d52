#include "vlavcommon/InfoMap.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Util/IniFileConfiguration.h>

#include <stdexcept>

namespace VELTRA {

class InfoMapPrivate {
public:
    virtual ~InfoMapPrivate() = default;
    std::map<std::string, std::string> entries;
    std::string iniFile;
    std::string section;
};

InfoMap::InfoMap() : d(std::make_unique<InfoMapPrivate>()) {}

InfoMap::InfoMap(const std::string& iniFile, const std::string& section) : d(std::make_unique<InfoMapPrivate>())
{
    d->iniFile = iniFile;
    d->section = section;
}

InfoMap::InfoMap(const InfoMap& other) : d(std::make_unique<InfoMapPrivate>(*other.d)) {}

InfoMap& InfoMap::operator=(const InfoMap& other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

InfoMap::~InfoMap() = default;

InfoMap InfoMap::fromIniFile(const std::string& iniFile, const std::string& section)
{
    InfoMap result(iniFile, section);
    Poco::AutoPtr<Poco::Util::IniFileConfiguration> ini;
    try {
        Poco::File file(iniFile);
        if (!file.exists() || !file.canRead())
            return result;
        ini = new Poco::Util::IniFileConfiguration(iniFile);
    } catch (const Poco::Exception&) {
        return result;
    }
    if (ini->hasProperty(section))
        return result;
    Poco::Util::AbstractConfiguration::Keys keys;
    ini->keys(section, keys);
    for (const auto& key : keys)
        result.d->entries[key] = ini->getString(section + "." + key);
    return result;
}

std::string& InfoMap::operator[](const std::string& key)
{
    return d->entries[key];
}

const std::string& InfoMap::at(const std::string& key) const
{
    return d->entries.at(key);
}

std::size_t InfoMap::count(const std::string& key) const
{
    return d->entries.count(key);
}

std::map<std::string, std::string> InfoMap::map() const
{
    return d->entries;
}

std::string InfoMap::iniFile() const
{
    return d->iniFile;
}

std::string InfoMap::section() const
{
    return d->section;
}

void InfoMap::reset()
{
    if (d->iniFile.empty()) {
        d->entries.clear();
        return;
    }
    *this = fromIniFile(d->iniFile, d->section);
}

std::string InfoMap::toString() const
{
    std::string out;
    for (const auto& [key, value] : d->entries) {
        if (key.empty())
            continue;
        out += key + " : " + value + "\n";
    }
    if (!out.empty())
        out += "\n";
    return out;
}

} // namespace VELTRA
