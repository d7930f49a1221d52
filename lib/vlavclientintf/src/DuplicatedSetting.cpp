#include "vlavclientintf/DuplicatedSetting.h"

#include "CompositeHelpers.h"

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;
using SettingsDetail::firstWithKey;

namespace {
std::vector<std::shared_ptr<ISettings>> withoutEmpty(const std::vector<std::shared_ptr<ISettings>>& elements)
{
    std::vector<std::shared_ptr<ISettings>> out;
    for (const auto& e : elements)
        if (e)
            out.push_back(e);
    return out;
}
} // namespace

DuplicatedSetting::DuplicatedSetting(const std::vector<std::shared_ptr<ISettings>>& elements)
    : m_elements(withoutEmpty(elements))
    , m_template(m_elements.empty() ? nullptr : m_elements.front())
{
}

DuplicatedSetting::DuplicatedSetting(std::shared_ptr<ISettings> templateSetting)
    : m_template(std::move(templateSetting))
{
}

std::shared_ptr<ISettings> DuplicatedSetting::makeISetting()
{
    Lock lock(m_mutex);
    return std::make_shared<DuplicatedSetting>(m_elements);
}

std::shared_ptr<ISettings> DuplicatedSetting::at(unsigned int index) const
{
    return index < m_elements.size() ? m_elements[index] : nullptr;
}

std::string DuplicatedSetting::getName() const
{
    Lock lock(m_mutex);
    return SettingsDetail::joinNames(m_elements, [](ISettings& s) { return s.getName(); });
}

std::string DuplicatedSetting::getFullName() const
{
    Lock lock(m_mutex);
    return SettingsDetail::joinNames(m_elements, [](ISettings& s) { return s.getFullName(); });
}

std::vector<std::string> DuplicatedSetting::getFieldNames() const
{
    Lock lock(m_mutex);
    return SettingsDetail::concatLists(m_elements, [](ISettings& s) { return s.getFieldNames(); });
}

std::vector<std::string> DuplicatedSetting::getFilledElemNames()
{
    Lock lock(m_mutex);
    return SettingsDetail::concatLists(m_elements, [](ISettings& s) { return s.getFilledElemNames(); });
}

bool DuplicatedSetting::isFilled(const std::string& key)
{
    Lock lock(m_mutex);
    for (const auto& p : m_elements)
        if (p->hasKey(key) && p->isFilled(key))
            return true;
    return false;
}

std::size_t DuplicatedSetting::getRepeatedElemCount(const std::string& key)
{
    Lock lock(m_mutex);
    auto p = first(key);
    return p ? p->getRepeatedElemCount(key) : 0;
}

void DuplicatedSetting::remove(const std::string& key)
{
    Lock lock(m_mutex);
    for (const auto& p : m_elements)
        if (p->hasKey(key))
            p->remove(key);
}

std::shared_ptr<ISettings> DuplicatedSetting::first(const std::string& key) const
{
    return firstWithKey(m_elements, key);
}

bool DuplicatedSetting::hasKey(const std::string& key) const
{
    Lock lock(m_mutex);
    return first(key) != nullptr;
}

bool DuplicatedSetting::checkPresence(const std::string& key) const
{
    Lock lock(m_mutex);
    for (const auto& e : m_elements)
        if (e->checkPresence(key))
            return true;
    return false;
}

// Reads and writes by key go to the first element with the key.
#define VELTRA_FIRST_GET(Name, T)                                                                                      \
    T DuplicatedSetting::Name(const std::string& key, T defaultValue)                                                    \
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

std::string DuplicatedSetting::getString(const std::string& key, const std::string& defaultValue)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getString(key, defaultValue) : defaultValue;
}

int DuplicatedSetting::getKeyType(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getKeyType(key) : 0;
}

#define VELTRA_FIRST_SET(Name, Param)                                                                                  \
    void DuplicatedSetting::Name(const std::string& key, Param value)                                                    \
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

std::shared_ptr<ISettings> DuplicatedSetting::getElem(const std::string& key, bool flag)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getElem(key, flag) : nullptr;
}

std::shared_ptr<ISettings> DuplicatedSetting::addElem(const std::string& key)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->addElem(key) : nullptr;
}

std::shared_ptr<ISettings> DuplicatedSetting::getRepeatedElem(const std::string& key, unsigned long index)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getRepeatedElem(key, index) : nullptr;
}

bool DuplicatedSetting::isRepeated(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->isRepeated(key) : false;
}

bool DuplicatedSetting::removeElem(const std::string&) { return false; }
std::shared_ptr<ISettings> DuplicatedSetting::addRepeatedElem(const std::string&) { return {}; }
bool DuplicatedSetting::removeLastRepeatedElem(const std::string&) { return false; }
bool DuplicatedSetting::swapRepeatedElem(const std::string&, int, int) { return false; }

std::shared_ptr<ISettings> DuplicatedSetting::getSettingByPos(int pos)
{
    Lock lock(m_mutex);
    return pos < 0 ? nullptr : at(static_cast<unsigned int>(pos));
}

void DuplicatedSetting::setSettingByPos(std::shared_ptr<ISettings> setting, int pos)
{
    Lock lock(m_mutex);
    if (setting && pos >= 0 && static_cast<std::size_t>(pos) < m_elements.size())
        m_elements[static_cast<std::size_t>(pos)] = std::move(setting);
}

std::size_t DuplicatedSetting::getSettingsCount()
{
    Lock lock(m_mutex);
    return m_elements.size();
}

#define VELTRA_REPEATED_GET(Name, Getter, T)                                                                           \
    T DuplicatedSetting::Name(const std::string& key, unsigned int index, T defaultValue)                                \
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

float DuplicatedSetting::getRepeatedFloat(const std::string& key, unsigned int index, float defaultValue)
{
    Lock lock(m_mutex);
    auto e = at(index);
    return e ? static_cast<float>(e->getDouble(key, defaultValue)) : defaultValue;
}

std::string DuplicatedSetting::getRepeatedString(const std::string& key, unsigned int index,
                                               const std::string& defaultValue)
{
    Lock lock(m_mutex);
    auto e = at(index);
    return e ? e->getString(key, defaultValue) : defaultValue;
}

void DuplicatedSetting::addRepeatedInt64(const std::string&, const long long&) {}
void DuplicatedSetting::addRepeatedInt32(const std::string&, const int&) {}
void DuplicatedSetting::addRepeatedUInt64(const std::string&, const unsigned long long&) {}
void DuplicatedSetting::addRepeatedUInt32(const std::string&, const unsigned int&) {}
void DuplicatedSetting::addRepeatedFloat(const std::string&, const float&) {}
void DuplicatedSetting::addRepeatedDouble(const std::string&, const double&) {}
void DuplicatedSetting::addRepeatedBool(const std::string&, bool) {}
void DuplicatedSetting::addRepeatedString(const std::string&, const std::string&) {}
void DuplicatedSetting::addRepeatedEnum(const std::string&, const int&) {}

#define VELTRA_REPEATED_SET(Name, Setter, T, Convert)                                                                  \
    void DuplicatedSetting::Name(const std::string& key, unsigned int index, const T& value)                             \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        if (auto e = at(index))                                                                                        \
            e->Setter(key, Convert(value));                                                                   \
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

std::string DuplicatedSetting::debugString()
{
    Lock lock(m_mutex);
    return SettingsDetail::joinTexts(m_elements, duplicateddelimiter, [](ISettings& s) { return s.debugString(); });
}

std::string DuplicatedSetting::toString()
{
    Lock lock(m_mutex);
    return SettingsDetail::joinTexts(m_elements, duplicateddelimiter, [](ISettings& s) { return s.toString(); });
}

void DuplicatedSetting::toString(std::string& out) { out = toString(); }

bool DuplicatedSetting::fromString(const std::string& text)
{
    Lock lock(m_mutex);
    if (!m_template)
        return false;
    const auto pieces = SettingsDetail::splitAll(text, duplicateddelimiter);
    m_elements.clear();
    bool taken = false;
    for (const auto& piece : pieces) {
        auto element = m_template->makeISetting();
        taken = element->fromString(piece) || taken;
        m_elements.push_back(std::move(element));
    }
    return taken;
}

} // namespace VELTRA
