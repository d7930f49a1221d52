#include "vlavcommon/InfoMap.h"

#include "vlavcommon/RegularFile.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Util/IniFileConfiguration.h>

#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace VELTRA {

class InfoMapPrivate {
public:
    virtual ~InfoMapPrivate() = default;
    std::map<std::string, std::string> entries;
    std::string iniFile;
    std::string section;
};

namespace {

// Stores the keys below the section under their names relative to it. Information files
// arrive with signature updates, so a dotted key is kept under its dotted name and a value
// whose references cannot be expanded is kept as written, instead of failing the read. The
// walk keeps its own list of pending groups, so deep nesting cannot exhaust the stack.
void collect(const Poco::Util::AbstractConfiguration& ini, const std::string& section,
             std::map<std::string, std::string>& entries)
{
    std::vector<std::pair<std::string, std::string>> pending{{section, std::string()}}; // full, relative
    while (!pending.empty()) {
        const auto [prefix, relative] = pending.back();
        pending.pop_back();
        Poco::Util::AbstractConfiguration::Keys keys;
        ini.keys(prefix, keys);
        for (const auto& key : keys) {
            std::string full = prefix + "." + key;
            std::string name = relative.empty() ? key : relative + "." + key;
            if (ini.hasProperty(full)) {
                try {
                    entries[name] = ini.getString(full);
                } catch (const Poco::Exception&) {
                    entries[name] = ini.getRawString(full, std::string());
                }
            }
            pending.emplace_back(std::move(full), std::move(name));
        }
    }
}

} // namespace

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
    // Only a regular file is read: a folder or a FIFO in the file's place would be read
    // for ever.
    std::string text;
    if (!ReadRegularFile(iniFile, text))
        return result;
    try {
        std::istringstream in(text);
        ini = new Poco::Util::IniFileConfiguration(in);
    } catch (const Poco::Exception&) {
        return result;
    }
    if (ini->hasProperty(section))
        return result;
    collect(*ini, section, result.d->entries);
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
