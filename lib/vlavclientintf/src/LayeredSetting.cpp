/*
 * Presents two settings objects as one, an upper layer over a lower one. Single values are read
 * through deciding(), which picks the upper layer if it has the key filled and otherwise the
 * lower; setters write to the upper layer alone, so the lower one serves as the fallback. Methods
 * first copy the layer pointers through layers() and then call the layers without holding m_mutex.
 * A layer swapped by setSettingByPos during a call therefore stays alive until that call ends.
 */
#include "vlavclientintf/LayeredSetting.h"

#include <utility>

namespace VELTRA {

// Either layer may be null; the methods below test the pointers before they use them.
LayeredSetting::LayeredSetting(std::shared_ptr<ISettings> lower, std::shared_ptr<ISettings> upper)
    : m_lower(std::move(lower))
    , m_upper(std::move(upper))
{
}

// The lock covers just the copying of the two pointers, which gives a matching pair. It is not
// held while a layer runs: m_mutex is not recursive, so a layer that called back into this object
// would deadlock.
LayeredSetting::Layers LayeredSetting::layers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_lower, m_upper};
}

// A key filled in both layers gives the upper, one filled in the lower alone gives the lower, and
// one filled in neither gives null, for which the getters return their default.
std::shared_ptr<ISettings> LayeredSetting::deciding(const std::string& key) const
{
    const Layers l = layers();
    if (l.upper && l.upper->isFilled(key))
        return l.upper;
    if (l.lower && l.lower->isFilled(key))
        return l.lower;
    return {};
}

// The new object shares both layers with this one, so a value set through either is seen through
// both. MapSetting::makeISetting, by contrast, gives an empty table.
std::shared_ptr<ISettings> LayeredSetting::makeISetting()
{
    const Layers l = layers();
    return std::make_shared<LayeredSetting>(l.lower, l.upper);
}

// The name is that of the lower layer; the upper one is not asked, even when there is no lower
// layer.
std::string LayeredSetting::getName() const
{
    const Layers l = layers();
    return l.lower ? l.lower->getName() : std::string();
}

std::string LayeredSetting::getFullName() const
{
    const Layers l = layers();
    return l.lower ? l.lower->getFullName() : std::string();
}

// The lists are not merged: with an upper layer present, names known to the lower one alone are
// left out.
std::vector<std::string> LayeredSetting::getFieldNames() const
{
    const Layers l = layers();
    if (l.upper)
        return l.upper->getFieldNames();
    return l.lower ? l.lower->getFieldNames() : std::vector<std::string>();
}

bool LayeredSetting::isFilled(const std::string& key)
{
    const Layers l = layers();
    return (l.upper && l.upper->isFilled(key)) || (l.lower && l.lower->isFilled(key));
}

// As in getFieldNames, the upper layer hides the lower one's list. A key filled only below is thus
// not listed, though isFilled says true for it.
std::vector<std::string> LayeredSetting::getFilledElemNames()
{
    const Layers l = layers();
    if (l.upper)
        return l.upper->getFilledElemNames();
    return l.lower ? l.lower->getFilledElemNames() : std::vector<std::string>();
}

// The type comes from the lower layer; -1 means that there is none.
int LayeredSetting::getKeyType(const std::string& key) const
{
    const Layers l = layers();
    return l.lower ? l.lower->getKeyType(key) : -1;
}

// Name is both the method defined here and the one called on the layer, so the layer that holds
// the value also converts it. The default is passed on because the layer may still fail to convert
// its text.
#define VELTRA_LAYERED_GET(Name, T)                                                                                    \
    T LayeredSetting::Name(const std::string& key, T defaultValue)                                                     \
    {                                                                                                                  \
        auto layer = deciding(key);                                                                                    \
        return layer ? layer->Name(key, defaultValue) : defaultValue;                                                  \
    }
VELTRA_LAYERED_GET(getAny, Poco::Any)
VELTRA_LAYERED_GET(getInt64, long long)
VELTRA_LAYERED_GET(getInt32, int)
VELTRA_LAYERED_GET(getUInt64, unsigned long long)
VELTRA_LAYERED_GET(getUInt32, unsigned int)
VELTRA_LAYERED_GET(getDouble, double)
VELTRA_LAYERED_GET(getBool, bool)
VELTRA_LAYERED_GET(getEnum, unsigned int)
#undef VELTRA_LAYERED_GET

std::string LayeredSetting::getString(const std::string& key, const std::string& defaultValue)
{
    // Written out rather than made by the macro because the default comes by const reference here.
    auto layer = deciding(key);
    return layer ? layer->getString(key, defaultValue) : defaultValue;
}

// Without an upper layer the value is dropped without a report; the lower layer is not written.
#define VELTRA_LAYERED_SET(Name, Param)                                                                                \
    void LayeredSetting::Name(const std::string& key, Param value)                                                     \
    {                                                                                                                  \
        if (auto upper = layers().upper)                                                                               \
            upper->Name(key, value);                                                                                   \
    }
VELTRA_LAYERED_SET(setString, const std::string&)
VELTRA_LAYERED_SET(setInt32, const int&)
VELTRA_LAYERED_SET(setInt64, const long long&)
VELTRA_LAYERED_SET(setUInt32, const unsigned int&)
VELTRA_LAYERED_SET(setUInt64, const unsigned long long&)
VELTRA_LAYERED_SET(setDouble, const double&)
VELTRA_LAYERED_SET(setBool, bool)
VELTRA_LAYERED_SET(setEnum, const int&)
#undef VELTRA_LAYERED_SET

std::shared_ptr<ISettings> LayeredSetting::getElem(const std::string& key, bool flag)
{
    // Elements come from the upper layer alone, and it is asked only when the key is filled there.
    // The lower layer is no fallback here, unlike for single values.
    auto upper = layers().upper;
    return upper && upper->isFilled(key) ? upper->getElem(key, flag) : nullptr;
}

std::shared_ptr<ISettings> LayeredSetting::addElem(const std::string& key)
{
    auto upper = layers().upper;
    return upper ? upper->addElem(key) : nullptr;
}

bool LayeredSetting::removeElem(const std::string&) { return false; }

// The lower layer is asked only when there is no upper one; an upper layer's "no" is final.
bool LayeredSetting::isRepeated(const std::string& key) const
{
    const Layers l = layers();
    if (l.upper)
        return l.upper->isRepeated(key);
    return l.lower ? l.lower->isRepeated(key) : false;
}

// Counts in the upper layer alone, as getRepeatedElem reads from it alone, so index and count
// belong together.
std::size_t LayeredSetting::getRepeatedElemCount(const std::string& key)
{
    auto upper = layers().upper;
    return upper ? upper->getRepeatedElemCount(key) : 0;
}

std::shared_ptr<ISettings> LayeredSetting::getRepeatedElem(const std::string& key, unsigned long index)
{
    auto upper = layers().upper;
    return upper ? upper->getRepeatedElem(key, index) : nullptr;
}

// Removing, appending and swapping elements is refused, and both layers stay as they are.
std::shared_ptr<ISettings> LayeredSetting::addRepeatedElem(const std::string&) { return {}; }
bool LayeredSetting::removeLastRepeatedElem(const std::string&) { return false; }
bool LayeredSetting::swapRepeatedElem(const std::string&, int, int) { return false; }

// Position 0 is the lower layer and 1 the upper; other positions give null.
std::shared_ptr<ISettings> LayeredSetting::getSettingByPos(int pos)
{
    const Layers l = layers();
    return pos == 0 ? l.lower : pos == 1 ? l.upper : nullptr;
}

void LayeredSetting::setSettingByPos(std::shared_ptr<ISettings> setting, int pos)
{
    // It must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // free again when the old layer's destructor may run.
    std::shared_ptr<ISettings> previous; // released outside the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    // At a position other than 0 or 1 neither layer changes and the setting passed in is let go.
    if (pos == 0)
        previous = std::exchange(m_lower, std::move(setting));
    else if (pos == 1)
        previous = std::exchange(m_upper, std::move(setting));
}

// Counts the places, not the layers present, so getSettingByPos may still give null for 0 or 1.
std::size_t LayeredSetting::getSettingsCount() { return 2; }

bool LayeredSetting::hasKey(const std::string& key) const
{
    const Layers l = layers();
    return (l.upper && l.upper->hasKey(key)) || (l.lower && l.lower->hasKey(key));
}

std::string LayeredSetting::debugString()
{
    auto upper = layers().upper;
    return upper ? upper->debugString() : std::string();
}

void LayeredSetting::remove(const std::string&) {}

std::string LayeredSetting::toString()
{
    auto upper = layers().upper;
    return upper ? upper->toString() : std::string();
}

void LayeredSetting::toString(std::string& out)
{
    // Without an upper layer the caller's string keeps its old text, whereas the returning form
    // gives an empty one.
    if (auto upper = layers().upper)
        upper->toString(out);
}

// Text is not taken in through this object; its contents change through the setters, addElem or a
// new layer.
bool LayeredSetting::fromString(const std::string&) { return false; }

} // namespace VELTRA
