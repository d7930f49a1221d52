#include "vlavclientintf/CombinedSetting.h"

#include "CompositeHelpers.h"
#include "vlavclientintf/MapSetting.h"

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;
using SettingsDetail::firstWithKey;

CombinedSetting::CombinedSetting(std::vector<std::vector<std::string>> keyLists, SettingsClock clock)
    : m_logger(Poco::Logger::get("vlavclientintf.CombinedSetting"))
    , m_keyLists(std::move(keyLists))
    , m_clock(clock ? std::move(clock) : SettingsClock(SystemSettingsClock))
{
    for (const auto& keys : m_keyLists)
        m_parts.push_back(std::make_shared<MapSetting>(keys, m_clock));
}

std::shared_ptr<ISettings> CombinedSetting::makeISetting()
{
    return std::make_shared<CombinedSetting>(m_keyLists, m_clock);
}

std::string CombinedSetting::getName() const
{
    Lock lock(m_mutex);
    return SettingsDetail::joinNames(m_parts, [](ISettings& s) { return s.getName(); });
}

std::string CombinedSetting::getFullName() const
{
    Lock lock(m_mutex);
    return SettingsDetail::joinNames(m_parts, [](ISettings& s) { return s.getFullName(); });
}

std::vector<std::string> CombinedSetting::getFieldNames() const
{
    Lock lock(m_mutex);
    return SettingsDetail::concatLists(m_parts, [](ISettings& s) { return s.getFieldNames(); });
}

std::vector<std::string> CombinedSetting::getFilledElemNames()
{
    Lock lock(m_mutex);
    return SettingsDetail::concatLists(m_parts, [](ISettings& s) { return s.getFilledElemNames(); });
}

bool CombinedSetting::isFilled(const std::string& key)
{
    Lock lock(m_mutex);
    for (const auto& p : m_parts)
        if (p->hasKey(key) && p->isFilled(key))
            return true;
    return false;
}

std::size_t CombinedSetting::getRepeatedElemCount(const std::string& key)
{
    Lock lock(m_mutex);
    auto p = first(key);
    return p ? p->getRepeatedElemCount(key) : 0;
}

void CombinedSetting::remove(const std::string& key)
{
    Lock lock(m_mutex);
    for (const auto& p : m_parts)
        if (p->hasKey(key))
            p->remove(key);
}

std::shared_ptr<ISettings> CombinedSetting::first(const std::string& key) const
{
    return firstWithKey(m_parts, key);
}

bool CombinedSetting::hasKey(const std::string& key) const
{
    Lock lock(m_mutex);
    return first(key) != nullptr;
}

bool CombinedSetting::checkPresence(const std::string& key) const
{
    Lock lock(m_mutex);
    for (const auto& e : m_parts)
        if (e->checkPresence(key))
            return true;
    return false;
}

// Reads and writes by key go to the first element with the key.
#define VELTRA_FIRST_GET(Name, T)                                                                                      \
    T CombinedSetting::Name(const std::string& key, T defaultValue)                                                    \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        auto e = first(key);                                                                                           \
        return e ? e->Name(key, defaultValue) : defaultValue;                                                          \
    }
VELTRA_FIRST_GET(getAny, Poco::Any)
VELTRA_FIRST_GET(getInt64, long long)
VELTRA_FIRST_GET(getInt32, int)
VELTRA_FIRST_GET(getUInt64, unsigned long long)
VELTRA_FIRST_GET(getUInt32, unsigned int)
VELTRA_FIRST_GET(getDouble, double)
VELTRA_FIRST_GET(getBool, bool)
VELTRA_FIRST_GET(getEnum, unsigned int)
#undef VELTRA_FIRST_GET

std::string CombinedSetting::getString(const std::string& key, const std::string& defaultValue)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getString(key, defaultValue) : defaultValue;
}

int CombinedSetting::getKeyType(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getKeyType(key) : 0;
}

#define VELTRA_FIRST_SET(Name, Param)                                                                                  \
    void CombinedSetting::Name(const std::string& key, Param value)                                                    \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        if (auto e = first(key))                                                                                       \
            e->Name(key, value);                                                                                       \
    }
VELTRA_FIRST_SET(setString, const std::string&)
VELTRA_FIRST_SET(setInt32, const int&)
VELTRA_FIRST_SET(setInt64, const long long&)
VELTRA_FIRST_SET(setUInt32, const unsigned int&)
VELTRA_FIRST_SET(setUInt64, const unsigned long long&)
VELTRA_FIRST_SET(setDouble, const double&)
VELTRA_FIRST_SET(setBool, bool)
VELTRA_FIRST_SET(setEnum, const int&)
#undef VELTRA_FIRST_SET

std::shared_ptr<ISettings> CombinedSetting::getElem(const std::string& key, bool flag)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getElem(key, flag) : nullptr;
}

std::shared_ptr<ISettings> CombinedSetting::addElem(const std::string& key)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->addElem(key) : nullptr;
}

std::shared_ptr<ISettings> CombinedSetting::getRepeatedElem(const std::string& key, unsigned long index)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getRepeatedElem(key, index) : nullptr;
}

bool CombinedSetting::isRepeated(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->isRepeated(key) : false;
}

bool CombinedSetting::removeElem(const std::string&) { return false; }
std::shared_ptr<ISettings> CombinedSetting::addRepeatedElem(const std::string&) { return {}; }
bool CombinedSetting::removeLastRepeatedElem(const std::string&) { return false; }
bool CombinedSetting::swapRepeatedElem(const std::string&, int, int) { return false; }

std::shared_ptr<ISettings> CombinedSetting::getSettingByPos(int pos)
{
    Lock lock(m_mutex);
    return pos >= 0 && static_cast<std::size_t>(pos) < m_parts.size() ? m_parts[static_cast<std::size_t>(pos)] : nullptr;
}

void CombinedSetting::setSettingByPos(std::shared_ptr<ISettings> setting, int pos)
{
    Lock lock(m_mutex);
    if (setting && pos >= 0 && static_cast<std::size_t>(pos) < m_parts.size())
        m_parts[static_cast<std::size_t>(pos)] = std::move(setting);
}

std::size_t CombinedSetting::getSettingsCount()
{
    Lock lock(m_mutex);
    return m_parts.size();
}

std::string CombinedSetting::debugString()
{
    Lock lock(m_mutex);
    return SettingsDetail::joinTexts(m_parts, combinedSettingsDelimiter, [](ISettings& s) { return s.debugString(); });
}

std::string CombinedSetting::toString()
{
    Lock lock(m_mutex);
    return SettingsDetail::joinTexts(m_parts, combinedSettingsDelimiter, [](ISettings& s) { return s.toString(); });
}

void CombinedSetting::toString(std::string& out) { out = toString(); }

bool CombinedSetting::fromString(const std::string& text)
{
    Lock lock(m_mutex);
    const auto pieces = SettingsDetail::splitAll(text, combinedSettingsDelimiter);
    if (pieces.size() != m_parts.size()) {
        m_logger.error("contained message size is not correct");
        return false;
    }
    bool taken = false;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        taken = m_parts[i]->fromString(pieces[i]) || taken;
    return taken;
}

} // namespace VELTRA
