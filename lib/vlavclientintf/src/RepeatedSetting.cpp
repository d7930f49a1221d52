#include "vlavclientintf/RepeatedSetting.h"

#include "CompositeHelpers.h"
#include "vlavclientintf/MapSetting.h"

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;
using SettingsDetail::firstWithKey;

RepeatedSetting::RepeatedSetting(std::vector<std::string> fieldNames, SettingsClock clock)
    : m_fieldNames(std::move(fieldNames))
    , m_clock(clock ? std::move(clock) : SettingsClock(SystemSettingsClock))
{
    m_elements.push_back(std::make_shared<MapSetting>(m_fieldNames, m_clock));
}

std::shared_ptr<ISettings> RepeatedSetting::makeISetting()
{
    return std::make_shared<RepeatedSetting>(m_fieldNames, m_clock);
}

std::shared_ptr<ISettings> RepeatedSetting::first(const std::string& key) const
{
    return firstWithKey(m_elements, key);
}

std::shared_ptr<ISettings> RepeatedSetting::at(unsigned int index) const
{
    return index < m_elements.size() ? m_elements[index] : nullptr;
}

std::shared_ptr<ISettings> RepeatedSetting::grownTo(unsigned int index)
{
    while (m_elements.size() <= index)
        m_elements.push_back(std::make_shared<MapSetting>(m_fieldNames, m_clock));
    return m_elements[index];
}

std::string RepeatedSetting::getName() const
{
    Lock lock(m_mutex);
    return m_elements.empty() ? std::string() : m_elements.front()->getName();
}

std::string RepeatedSetting::getFullName() const
{
    Lock lock(m_mutex);
    return m_elements.empty() ? std::string() : m_elements.front()->getFullName();
}

std::vector<std::string> RepeatedSetting::getFieldNames() const
{
    Lock lock(m_mutex);
    return SettingsDetail::concatLists(m_elements, [](ISettings& s) { return s.getFieldNames(); });
}

std::vector<std::string> RepeatedSetting::getFilledElemNames()
{
    Lock lock(m_mutex);
    return SettingsDetail::concatLists(m_elements, [](ISettings& s) { return s.getFilledElemNames(); });
}

bool RepeatedSetting::isFilled(const std::string& key)
{
    Lock lock(m_mutex);
    for (const auto& e : m_elements)
        if (e->hasKey(key) && !e->isFilled(key))
            return false;
    return true;
}

bool RepeatedSetting::hasKey(const std::string& key) const
{
    Lock lock(m_mutex);
    return first(key) != nullptr;
}

bool RepeatedSetting::checkPresence(const std::string& key) const
{
    Lock lock(m_mutex);
    for (const auto& e : m_elements)
        if (e->checkPresence(key))
            return true;
    return false;
}

// Reads and writes by key go to the first element with the key.
#define VELTRA_FIRST_GET(Name, T)                                                                                      \
    T RepeatedSetting::Name(const std::string& key, T defaultValue)                                                    \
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

std::string RepeatedSetting::getString(const std::string& key, const std::string& defaultValue)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getString(key, defaultValue) : defaultValue;
}

int RepeatedSetting::getKeyType(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getKeyType(key) : 0;
}

#define VELTRA_FIRST_SET(Name, Param)                                                                                  \
    void RepeatedSetting::Name(const std::string& key, Param value)                                                    \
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

std::shared_ptr<ISettings> RepeatedSetting::getElem(const std::string& key, bool flag)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getElem(key, flag) : nullptr;
}

std::shared_ptr<ISettings> RepeatedSetting::addElem(const std::string& key)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->addElem(key) : nullptr;
}

std::shared_ptr<ISettings> RepeatedSetting::getRepeatedElem(const std::string& key, unsigned long index)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getRepeatedElem(key, index) : nullptr;
}

bool RepeatedSetting::isRepeated(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->isRepeated(key) : false;
}

std::size_t RepeatedSetting::getRepeatedElemCount(const std::string&)
{
    Lock lock(m_mutex);
    return m_elements.size();
}

bool RepeatedSetting::removeElem(const std::string&) { return false; }
std::shared_ptr<ISettings> RepeatedSetting::addRepeatedElem(const std::string&) { return {}; }
bool RepeatedSetting::removeLastRepeatedElem(const std::string&) { return false; }
bool RepeatedSetting::swapRepeatedElem(const std::string&, int, int) { return false; }
void RepeatedSetting::remove(const std::string&) {}

std::shared_ptr<ISettings> RepeatedSetting::getSettingByPos(int pos)
{
    Lock lock(m_mutex);
    return pos < 0 ? nullptr : at(static_cast<unsigned int>(pos));
}

void RepeatedSetting::setSettingByPos(std::shared_ptr<ISettings> setting, int pos)
{
    Lock lock(m_mutex);
    if (setting && pos >= 0 && static_cast<std::size_t>(pos) < m_elements.size())
        m_elements[static_cast<std::size_t>(pos)] = std::move(setting);
}

std::size_t RepeatedSetting::getSettingsCount()
{
    Lock lock(m_mutex);
    return m_elements.size();
}

#define VELTRA_REPEATED_GET(Name, Getter, T)                                                                           \
    T RepeatedSetting::Name(const std::string& key, unsigned int index, T defaultValue)                                \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        auto e = at(index);                                                                                            \
        return e ? e->Getter(key, defaultValue) : defaultValue;                                                        \
    }
VELTRA_REPEATED_GET(getRepeatedInt64, getInt64, long long)
VELTRA_REPEATED_GET(getRepeatedInt32, getInt32, int)
VELTRA_REPEATED_GET(getRepeatedUInt64, getUInt64, unsigned long long)
VELTRA_REPEATED_GET(getRepeatedUInt32, getUInt32, unsigned int)
VELTRA_REPEATED_GET(getRepeatedDouble, getDouble, double)
VELTRA_REPEATED_GET(getRepeatedBool, getBool, bool)
VELTRA_REPEATED_GET(getRepeatedEnum, getEnum, unsigned int)
#undef VELTRA_REPEATED_GET

float RepeatedSetting::getRepeatedFloat(const std::string& key, unsigned int index, float defaultValue)
{
    Lock lock(m_mutex);
    auto e = at(index);
    return e ? static_cast<float>(e->getDouble(key, defaultValue)) : defaultValue;
}

std::string RepeatedSetting::getRepeatedString(const std::string& key, unsigned int index,
                                               const std::string& defaultValue)
{
    Lock lock(m_mutex);
    auto e = at(index);
    return e ? e->getString(key, defaultValue) : defaultValue;
}

void RepeatedSetting::addRepeatedInt64(const std::string&, const long long&) {}
void RepeatedSetting::addRepeatedInt32(const std::string&, const int&) {}
void RepeatedSetting::addRepeatedUInt64(const std::string&, const unsigned long long&) {}
void RepeatedSetting::addRepeatedUInt32(const std::string&, const unsigned int&) {}
void RepeatedSetting::addRepeatedFloat(const std::string&, const float&) {}
void RepeatedSetting::addRepeatedDouble(const std::string&, const double&) {}
void RepeatedSetting::addRepeatedBool(const std::string&, bool) {}
void RepeatedSetting::addRepeatedString(const std::string&, const std::string&) {}
void RepeatedSetting::addRepeatedEnum(const std::string&, const int&) {}

#define VELTRA_REPEATED_SET(Name, Setter, T, Convert)                                                                  \
    void RepeatedSetting::Name(const std::string& key, unsigned int index, const T& value)                             \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        grownTo(index)->Setter(key, Convert(value));                                                                   \
    }
#define VELTRA_SAME(v) (v)
VELTRA_REPEATED_SET(setRepeatedInt64, setInt64, long long, VELTRA_SAME)
VELTRA_REPEATED_SET(setRepeatedInt32, setInt32, int, VELTRA_SAME)
VELTRA_REPEATED_SET(setRepeatedUInt64, setUInt64, unsigned long long, VELTRA_SAME)
VELTRA_REPEATED_SET(setRepeatedUInt32, setUInt32, unsigned int, VELTRA_SAME)
VELTRA_REPEATED_SET(setRepeatedFloat, setDouble, float, static_cast<double>)
VELTRA_REPEATED_SET(setRepeatedDouble, setDouble, double, VELTRA_SAME)
VELTRA_REPEATED_SET(setRepeatedBool, setBool, bool, VELTRA_SAME)
VELTRA_REPEATED_SET(setRepeatedString, setString, std::string, VELTRA_SAME)
VELTRA_REPEATED_SET(setRepeatedEnum, setEnum, unsigned int, static_cast<int>) // same bits
#undef VELTRA_SAME
#undef VELTRA_REPEATED_SET

std::string RepeatedSetting::debugString()
{
    Lock lock(m_mutex);
    return SettingsDetail::joinTexts(m_elements, repeateddelimiter, [](ISettings& s) { return s.debugString(); });
}

std::string RepeatedSetting::toString()
{
    Lock lock(m_mutex);
    return SettingsDetail::joinTexts(m_elements, repeateddelimiter, [](ISettings& s) { return s.toString(); });
}

void RepeatedSetting::toString(std::string& out) { out = toString(); }

bool RepeatedSetting::fromString(const std::string& text)
{
    Lock lock(m_mutex);
    const auto pieces = SettingsDetail::splitAll(text, repeateddelimiter);
    while (m_elements.size() < pieces.size())
        m_elements.push_back(makeISetting());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        m_elements[i]->fromString(pieces[i]);
    return true;
}

} // namespace VELTRA
