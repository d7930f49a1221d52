/*
 * Presents an ordered list of settings objects as one settings object. A call by key is routed to
 * the first element that has the key, so the order of the elements decides which one answers when
 * several share a key. Names, field lists and texts are gathered from the elements in the same
 * order. IndexedCompositeSetting adds access by position, where the index picks the element and
 * the key is looked up inside it. Each operation that touches the list holds the recursive m_mutex
 * while it calls into the elements.
 */
#include "vlavclientintf/CompositeSetting.h"

#include "CompositeHelpers.h"

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;

// A derived class may pass an empty list and fill m_elements in its own constructor, as
// CombinedSetting does.
CompositeSetting::CompositeSetting(const char* separator, std::vector<std::shared_ptr<ISettings>> elements)
    : m_separator(separator)
    , m_elements(std::move(elements))
{
}

// Takes no lock itself: the callers here already hold m_mutex and keep it while they use the
// result, so the choice of element and the call on it form one step.
std::shared_ptr<ISettings> CompositeSetting::first(const std::string& key) const
{
    return SettingsDetail::firstWithKey(m_elements, key);
}

std::shared_ptr<ISettings> CompositeSetting::at(unsigned int index) const
{
    // An index past the end gives null, which the indexed getters turn into the caller's default.
    return index < m_elements.size() ? m_elements[index] : nullptr;
}

std::string CompositeSetting::getName() const
{
    Lock lock(m_mutex);
    // Empty names at the front leave no line feed behind, later ones do: the names "", "A", "",
    // "B" give "A", two line feeds, then "B".
    return SettingsDetail::joinNames(m_elements, [](ISettings& s) { return s.getName(); });
}

std::string CompositeSetting::getFullName() const
{
    Lock lock(m_mutex);
    return SettingsDetail::joinNames(m_elements, [](ISettings& s) { return s.getFullName(); });
}

std::vector<std::string> CompositeSetting::getFieldNames() const
{
    Lock lock(m_mutex);
    // Lists are appended without removing duplicates, so a key known to two elements appears
    // twice.
    return SettingsDetail::concatLists(m_elements, [](ISettings& s) { return s.getFieldNames(); });
}

std::vector<std::string> CompositeSetting::getFilledElemNames()
{
    Lock lock(m_mutex);
    return SettingsDetail::concatLists(m_elements, [](ISettings& s) { return s.getFilledElemNames(); });
}

// Looks past the first element with the key: if the first has it unfilled and the second has it
// filled, the answer is true, although a read by key still goes to the first.
bool CompositeSetting::isFilled(const std::string& key)
{
    Lock lock(m_mutex);
    for (const auto& p : m_elements)
        if (p->hasKey(key) && p->isFilled(key))
            return true;
    return false;
}

std::size_t CompositeSetting::getRepeatedElemCount(const std::string& key)
{
    Lock lock(m_mutex);
    auto p = first(key);
    // An unknown key counts as 0 repeated elements, the same answer an empty list would give.
    return p ? p->getRepeatedElemCount(key) : 0;
}

// Clears the key in every element that has it, while the setters below write only to the first.
// Removing it from the first alone would leave isFilled() true whenever a later element still held
// a value.
void CompositeSetting::remove(const std::string& key)
{
    Lock lock(m_mutex);
    for (const auto& p : m_elements)
        if (p->hasKey(key))
            p->remove(key);
}

bool CompositeSetting::hasKey(const std::string& key) const
{
    Lock lock(m_mutex);
    return first(key) != nullptr;
}

bool CompositeSetting::checkPresence(const std::string& key) const
{
    Lock lock(m_mutex);
    // Asks the elements directly without a hasKey() test first, so each element's own idea of
    // presence counts.
    for (const auto& e : m_elements)
        if (e->checkPresence(key))
            return true;
    return false;
}

// Reads and writes by key go to the first element with the key.
#define VELTRA_FIRST_GET(Name, T)                                                                                      \
    T CompositeSetting::Name(const std::string& key, T defaultValue)                                                   \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        auto e = first(key);                                                                                           \
        return e ? e->Name(key, defaultValue) : defaultValue;                                                          \
    }
// The default is used in two places: it is returned here when no element has the key, and handed
// on to the element otherwise, which then decides when to use it. A later element is not tried
// when the first one with the key falls back to the default.
VELTRA_FIRST_GET(getAny, Poco::Any)
VELTRA_FIRST_GET(getInt64, long long)
VELTRA_FIRST_GET(getInt32, int)
VELTRA_FIRST_GET(getUInt64, unsigned long long)
VELTRA_FIRST_GET(getUInt32, unsigned int)
VELTRA_FIRST_GET(getDouble, double)
VELTRA_FIRST_GET(getBool, bool)
VELTRA_FIRST_GET(getEnum, unsigned int)
#undef VELTRA_FIRST_GET

std::string CompositeSetting::getString(const std::string& key, const std::string& defaultValue)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getString(key, defaultValue) : defaultValue;
}

int CompositeSetting::getKeyType(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    // Type 0 stands for a key that no element has.
    return e ? e->getKeyType(key) : 0;
}

#define VELTRA_FIRST_SET(Name, Param)                                                                                  \
    void CompositeSetting::Name(const std::string& key, Param value)                                                   \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        if (auto e = first(key))                                                                                       \
            e->Name(key, value);                                                                                       \
    }
// A write to a key that no element has is dropped without a sign to the caller; whoever needs to
// know asks hasKey() first. A write never adds a key or an element to the composite itself.
VELTRA_FIRST_SET(setString, const std::string&)
VELTRA_FIRST_SET(setInt32, const int&)
VELTRA_FIRST_SET(setInt64, const long long&)
VELTRA_FIRST_SET(setUInt32, const unsigned int&)
VELTRA_FIRST_SET(setUInt64, const unsigned long long&)
VELTRA_FIRST_SET(setDouble, const double&)
VELTRA_FIRST_SET(setBool, bool)
VELTRA_FIRST_SET(setEnum, const int&)
#undef VELTRA_FIRST_SET

std::shared_ptr<ISettings> CompositeSetting::getElem(const std::string& key, bool flag)
{
    Lock lock(m_mutex);
    auto e = first(key);
    // Null here means that no element has the key; otherwise the element's own answer is passed
    // on, so callers test the pointer before they use it.
    return e ? e->getElem(key, flag) : nullptr;
}

std::shared_ptr<ISettings> CompositeSetting::addElem(const std::string& key)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->addElem(key) : nullptr;
}

std::shared_ptr<ISettings> CompositeSetting::getRepeatedElem(const std::string& key, unsigned long index)
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->getRepeatedElem(key, index) : nullptr;
}

bool CompositeSetting::isRepeated(const std::string& key) const
{
    Lock lock(m_mutex);
    auto e = first(key);
    return e ? e->isRepeated(key) : false;
}

// The operations that would add, drop or swap elements by key are refused at this level with false
// or an empty pointer; the list itself is changed by position through setSettingByPos().
bool CompositeSetting::removeElem(const std::string&) { return false; }
std::shared_ptr<ISettings> CompositeSetting::addRepeatedElem(const std::string&) { return {}; }
bool CompositeSetting::removeLastRepeatedElem(const std::string&) { return false; }
bool CompositeSetting::swapRepeatedElem(const std::string&, int, int) { return false; }

std::shared_ptr<ISettings> CompositeSetting::getSettingByPos(int pos)
{
    Lock lock(m_mutex);
    // The sign is tested before the cast because -1 would turn into a huge unsigned index; at()
    // then deals with positions past the end.
    return pos < 0 ? nullptr : at(static_cast<unsigned int>(pos));
}

void CompositeSetting::setSettingByPos(std::shared_ptr<ISettings> setting, int pos)
{
    Lock lock(m_mutex);
    // Replaces an existing element and never lengthens the list: with three elements, position 3
    // is ignored like a negative one. A null setting is ignored too, since the loops above call
    // through the element pointers without testing them.
    if (setting && pos >= 0 && static_cast<std::size_t>(pos) < m_elements.size())
        m_elements[static_cast<std::size_t>(pos)] = std::move(setting);
}

std::size_t CompositeSetting::getSettingsCount()
{
    Lock lock(m_mutex);
    return m_elements.size();
}

std::string CompositeSetting::debugString()
{
    Lock lock(m_mutex);
    return SettingsDetail::joinTexts(m_elements, m_separator, [](ISettings& s) { return s.debugString(); });
}

std::string CompositeSetting::toString()
{
    Lock lock(m_mutex);
    // The element order fixes the order of the pieces. CombinedSetting::fromString() pairs pieces
    // with elements by position, so both sides must use the same order of key tables.
    return SettingsDetail::joinTexts(m_elements, m_separator, [](ISettings& s) { return s.toString(); });
}

// The lock is taken and released inside toString(); the assignment to the caller's string happens
// after that.
void CompositeSetting::toString(std::string& out) { out = toString(); }

// Unlike the getters by key, these do not search: the index alone names the element, and the
// default comes back when there is none at that index.
#define VELTRA_REPEATED_GET(Name, Getter, T)                                                                           \
    T IndexedCompositeSetting::Name(const std::string& key, unsigned int index, T defaultValue)                        \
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

float IndexedCompositeSetting::getRepeatedFloat(const std::string& key, unsigned int index, float defaultValue)
{
    Lock lock(m_mutex);
    auto e = at(index);
    // Goes through the element's double getter, as setRepeatedFloat() goes through its double
    // setter. Narrowing back to float loses nothing for a value that was stored from a float, but
    // rounds one that was stored as a double.
    return e ? static_cast<float>(e->getDouble(key, defaultValue)) : defaultValue;
}

std::string IndexedCompositeSetting::getRepeatedString(const std::string& key, unsigned int index,
                                                       const std::string& defaultValue)
{
    Lock lock(m_mutex);
    auto e = at(index);
    return e ? e->getString(key, defaultValue) : defaultValue;
}

// Appending a single value by key does nothing here, because the index counts whole elements
// rather than values under one key.
void IndexedCompositeSetting::addRepeatedInt64(const std::string&, const long long&) {}
void IndexedCompositeSetting::addRepeatedInt32(const std::string&, const int&) {}
void IndexedCompositeSetting::addRepeatedUInt64(const std::string&, const unsigned long long&) {}
void IndexedCompositeSetting::addRepeatedUInt32(const std::string&, const unsigned int&) {}
void IndexedCompositeSetting::addRepeatedFloat(const std::string&, const float&) {}
void IndexedCompositeSetting::addRepeatedDouble(const std::string&, const double&) {}
void IndexedCompositeSetting::addRepeatedBool(const std::string&, bool) {}
void IndexedCompositeSetting::addRepeatedString(const std::string&, const std::string&) {}
void IndexedCompositeSetting::addRepeatedEnum(const std::string&, const int&) {}

// The target comes from elementToWrite() rather than at(), so writing has its own rule for picking
// the element; a null from it drops the write. Convert adapts the value where the element's setter
// takes another type, as with float to double.
#define VELTRA_REPEATED_SET(Name, Setter, T, Convert)                                                                  \
    void IndexedCompositeSetting::Name(const std::string& key, unsigned int index, const T& value)                     \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        if (auto e = elementToWrite(index))                                                                            \
            e->Setter(key, Convert(value));                                                                            \
    }
// Passes the value through unchanged, so types that need no conversion can share the same macro.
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

} // namespace VELTRA
