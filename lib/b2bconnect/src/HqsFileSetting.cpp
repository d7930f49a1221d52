/*
 * Lets settings in the configuration file be changed under the same lock as HqsConfigFile uses.
 * Each setter passes its base-class call to change(), which locks, loads the file again, restricts
 * its mode and then applies the value.
 */
#include "b2bconnect/HqsFileSetting.h"

#include "b2bconnect/HqsConfigFile.h"

#include <mutex>

namespace VELTRA {

// The base is initialised before m_path, so path is moved from only after the base has used it.
HqsFileSetting::HqsFileSetting(std::string path) : FileSetting(path, false), m_path(std::move(path)) {}

bool HqsFileSetting::reload()
{
    std::lock_guard<std::mutex> lock(HqsConfigFile::Lock());
    return load();
}

template <typename Change>
void HqsFileSetting::change(Change apply)
{
    std::lock_guard<std::mutex> lock(HqsConfigFile::Lock());
    // Loaded again so that the value is applied to the file's current content, not to what this
    // object read earlier.
    load();
    HqsConfigFile::KeepPrivate(m_path);
    apply();
}

void HqsFileSetting::setString(const std::string& key, const std::string& value)
{
    // The base class is named on purpose: a plain setString would call this override again and
    // block on the lock change() already holds. The same goes for the setters below.
    change([&] { FileSetting::setString(key, value); });
}

void HqsFileSetting::setInt32(const std::string& key, const int& value)
{
    change([&] { FileSetting::setInt32(key, value); });
}

void HqsFileSetting::setInt64(const std::string& key, const long long& value)
{
    change([&] { FileSetting::setInt64(key, value); });
}

void HqsFileSetting::setUInt32(const std::string& key, const unsigned int& value)
{
    change([&] { FileSetting::setUInt32(key, value); });
}

void HqsFileSetting::setUInt64(const std::string& key, const unsigned long long& value)
{
    change([&] { FileSetting::setUInt64(key, value); });
}

void HqsFileSetting::setDouble(const std::string& key, const double& value)
{
    change([&] { FileSetting::setDouble(key, value); });
}

void HqsFileSetting::setBool(const std::string& key, bool value)
{
    change([&] { FileSetting::setBool(key, value); });
}

void HqsFileSetting::setEnum(const std::string& key, const int& value)
{
    change([&] { FileSetting::setEnum(key, value); });
}

std::shared_ptr<ISettings> HqsFileSetting::makeISetting() { return std::make_shared<HqsFileSetting>(m_path); }

} // namespace VELTRA
