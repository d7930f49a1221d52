/*
 * Holds a table of named text values and turns it into JSON and back. Setters go through store(),
 * which writes the value, keeps the names of emptied keys under RemoveListKey and puts the time
 * under TimestampKey. toJson writes the filled fields, these two included. fromJson uses the stamp
 * to refuse text older than the table, sets the fields it finds and then clears the keys on the
 * remove list. m_mutex is recursive because methods that hold it call others that lock it again.
 */
#include "vlavclientintf/MapSetting.h"

#include "SettingsHelpers.h"
#include "vlavclientintf/SettingsLogMask.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/StringSetConvert.h"

#include <Poco/Format.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <sstream>

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;

// The two bookkeeping names join the fields so that they travel in the JSON with the values. An
// empty clock is replaced by the system clock, so stamp() can call m_clock unchecked.
MapSetting::MapSetting(std::vector<std::string> fieldNames, SettingsClock clock)
    : m_logger(Poco::Logger::get("vlavclientintf.MapSetting"))
    , m_config(new Poco::Util::MapConfiguration)
    , m_fieldNames(std::move(fieldNames))
    , m_clock(clock ? std::move(clock) : SettingsClock(SystemSettingsClock))
{
    m_fieldNames.emplace_back(TimestampKey);
    m_fieldNames.emplace_back(RemoveListKey);
}

// With no field names a value can still be set and read back by its key, but isFilled says no,
// toJson gives an empty object and fromJson returns false.
MapSetting::MapSetting()
    : m_logger(Poco::Logger::get("vlavclientintf.MapSetting"))
    , m_config(new Poco::Util::MapConfiguration)
    , m_clock(SystemSettingsClock)
{
}

std::shared_ptr<ISettings> MapSetting::makeISetting()
{
    // The list already ends with the bookkeeping names; the new table lists them twice,
    // which changes nothing in its text form.
    return std::make_shared<MapSetting>(m_fieldNames, m_clock);
}

std::string MapSetting::getName() const { return {}; }
std::string MapSetting::getFullName() const { return {}; }
std::vector<std::string> MapSetting::getFieldNames() const { return m_fieldNames; }

// Takes no lock: the methods here do not change m_fieldNames once the object is built.
bool MapSetting::isFieldName(const std::string& key) const
{
    return std::find(m_fieldNames.begin(), m_fieldNames.end(), key) != m_fieldNames.end();
}

// A key that was never set reads as "", the same as one that was cleared. The caller holds
// m_mutex.
std::string MapSetting::stored(const std::string& key) const { return m_config->getString(key, ""); }

// Setters accept names outside the field list too. Such a value comes back from getString, but it
// does not count as filled and is not written by toJson.
bool MapSetting::isFilled(const std::string& key)
{
    Lock lock(m_mutex);
    return isFieldName(key) && !stored(key).empty();
}

std::vector<std::string> MapSetting::getFilledElemNames()
{
    Lock lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& name : m_fieldNames)
        if (!stored(name).empty())
            names.push_back(name);
    return names;
}

Poco::Any MapSetting::getAny(const std::string&, Poco::Any defaultValue) { return defaultValue; }
int MapSetting::getKeyType(const std::string&) const { return 0; }

std::string MapSetting::getString(const std::string& key, const std::string& defaultValue)
{
    Lock lock(m_mutex);
    // As set: a value holds names of users' files and folders, in which "${...}" is text
    // and must not be replaced by another setting's value.
    return m_config->getRawString(key, defaultValue);
}

namespace {
// The default stands in both for an empty text and for one that does not parse: with default 7, ""
// and "12x" give 7, while "12" gives 12.
template <typename T, typename Parse>
T parsed(const std::string& text, T defaultValue, Parse parse)
{
    if (text.empty())
        return defaultValue;
    T value{};
    return parse(text, value) ? value : defaultValue;
}
} // namespace

long long MapSetting::getInt64(const std::string& key, long long defaultValue)
{
    Lock lock(m_mutex);
    return parsed<long long>(stored(key), defaultValue, [](const std::string& s, long long& v) {
        // Poco::Int64 may be another type than long long of the same width, so the parser gets a
        // variable of its own type. The comma is the thousands separator: "1,234" reads as 1234.
        Poco::Int64 p = 0;
        const bool ok = Poco::NumberParser::tryParse64(s, p, ',');
        v = p;
        return ok;
    });
}

int MapSetting::getInt32(const std::string& key, int defaultValue)
{
    Lock lock(m_mutex);
    return parsed<int>(stored(key), defaultValue,
                       [](const std::string& s, int& v) { return Poco::NumberParser::tryParse(s, v, ','); });
}

unsigned long long MapSetting::getUInt64(const std::string& key, unsigned long long defaultValue)
{
    Lock lock(m_mutex);
    return parsed<unsigned long long>(stored(key), defaultValue, [](const std::string& s, unsigned long long& v) {
        Poco::UInt64 p = 0;
        const bool ok = Poco::NumberParser::tryParseUnsigned64(s, p, ',');
        v = p;
        return ok;
    });
}

unsigned int MapSetting::getUInt32(const std::string& key, unsigned int defaultValue)
{
    Lock lock(m_mutex);
    return parsed<unsigned int>(stored(key), defaultValue, [](const std::string& s, unsigned int& v) {
        return Poco::NumberParser::tryParseUnsigned(s, v, ',');
    });
}

double MapSetting::getDouble(const std::string& key, double defaultValue)
{
    Lock lock(m_mutex);
    return parsed<double>(stored(key), defaultValue, [](const std::string& s, double& v) {
        // Point and comma are given explicitly and do not depend on the locale: "1,234.5" reads as
        // 1234.5.
        return Poco::NumberParser::tryParseFloat(s, v, '.', ',');
    });
}

bool MapSetting::getBool(const std::string& key, bool defaultValue)
{
    Lock lock(m_mutex);
    const std::string text = stored(key);
    if (text.empty())
        return defaultValue;
    // Exactly "TRUE", as setBool writes it, is true. Other text, even "true" or "1", gives false
    // and not the default.
    return text == "TRUE";
}

unsigned int MapSetting::getEnum(const std::string& key, unsigned int defaultValue)
{
    return getUInt32(key, defaultValue);
}

// Writes to m_config directly: going through setString would call store(), and so stamp(), without
// end.
void MapSetting::stamp() { m_config->setString(TimestampKey, std::to_string(m_clock())); }

// An empty value puts the key on the remove list and a non-empty one takes it off: setting a to ""
// lists a, and setting it to "x" later unlists it. The stamp comes last, so a value set under
// TimestampKey itself gives way to the clock's time. The caller holds m_mutex.
void MapSetting::store(const std::string& key, const std::string& text, bool nonEmpty)
{
    try {
        m_config->setString(key, text);
        if (nonEmpty)
            EraseKeyFromRemoveList(key);
        else
            AddKeyIntoRemoveList(key);
        stamp();
    } catch (...) {
        // A setter never reports; the value may stay without its bookkeeping.
    }
}

// Setting an empty string amounts to a removal. The number and bool setters pass true instead,
// since their text is not empty.
void MapSetting::setString(const std::string& key, const std::string& value)
{
    Lock lock(m_mutex);
    store(key, value, !value.empty());
}

void MapSetting::setInt32(const std::string& key, const int& value)
{
    Lock lock(m_mutex);
    store(key, std::to_string(value), true);
}

void MapSetting::setInt64(const std::string& key, const long long& value)
{
    Lock lock(m_mutex);
    store(key, std::to_string(value), true);
}

void MapSetting::setUInt32(const std::string& key, const unsigned int& value)
{
    Lock lock(m_mutex);
    store(key, std::to_string(value), true);
}

void MapSetting::setUInt64(const std::string& key, const unsigned long long& value)
{
    Lock lock(m_mutex);
    store(key, std::to_string(value), true);
}

void MapSetting::setDouble(const std::string& key, const double& value)
{
    Lock lock(m_mutex);
    // 0.1 is stored as "0.100000", and 0.0000001 becomes "0.000000", so small values are lost.
    store(key, std::to_string(value), true); // fixed form, six digits after the point
}

void MapSetting::setBool(const std::string& key, bool value)
{
    Lock lock(m_mutex);
    store(key, value ? "TRUE" : "FALSE", true);
}

void MapSetting::setEnum(const std::string& key, const int& value)
{
    Lock lock(m_mutex);
    store(key, std::to_string(value), true);
}

// The table is flat, so the element, repetition and position calls find nothing and change
// nothing.
std::shared_ptr<ISettings> MapSetting::getElem(const std::string&, bool) { return {}; }
std::shared_ptr<ISettings> MapSetting::addElem(const std::string&) { return {}; }
bool MapSetting::removeElem(const std::string&) { return false; }
bool MapSetting::isRepeated(const std::string&) const { return false; }
std::size_t MapSetting::getRepeatedElemCount(const std::string&) { return 0; }
std::shared_ptr<ISettings> MapSetting::getRepeatedElem(const std::string&, unsigned long) { return {}; }
std::shared_ptr<ISettings> MapSetting::addRepeatedElem(const std::string&) { return {}; }
bool MapSetting::removeLastRepeatedElem(const std::string&) { return false; }
bool MapSetting::swapRepeatedElem(const std::string&, int, int) { return false; }
std::shared_ptr<ISettings> MapSetting::getSettingByPos(int) { return {}; }
void MapSetting::setSettingByPos(std::shared_ptr<ISettings>, int) {}
std::size_t MapSetting::getSettingsCount() { return 0; }
// Tells whether the name is a field, filled or not.
bool MapSetting::hasKey(const std::string& key) const { return isFieldName(key); }

std::string MapSetting::debugString()
{
    Lock lock(m_mutex);
    std::string text;
    for (std::size_t i = 0; i < m_fieldNames.size(); ++i) {
        if (i > 0)
            text += '\t';
        text += m_fieldNames[i] + "=" + stored(m_fieldNames[i]);
    }
    return text;
}

// The key stays a field with an empty text. Its place on the remove list is what tells a reader of
// the JSON to clear it too, since toJson leaves empty fields out.
void MapSetting::remove(const std::string& key)
{
    Lock lock(m_mutex);
    m_config->setString(key, "");
    stamp();
    AddKeyIntoRemoveList(key);
}

// The remove list does not name itself; otherwise clearing it in fromJson would leave it with an
// entry again.
void MapSetting::AddKeyIntoRemoveList(const std::string& key)
{
    if (key == RemoveListKey)
        return;
    Lock lock(m_mutex);
    auto names = StringSetConvert::StringToSet(stored(RemoveListKey), ",");
    names.insert(key);
    m_config->setString(RemoveListKey, StringSetConvert::SetToString(names, ","));
}

void MapSetting::EraseKeyFromRemoveList(const std::string& key)
{
    if (key == RemoveListKey)
        return;
    Lock lock(m_mutex);
    auto names = StringSetConvert::StringToSet(stored(RemoveListKey), ",");
    names.erase(key);
    m_config->setString(RemoveListKey, StringSetConvert::SetToString(names, ","));
}

// Empty fields are left out, so a reader learns of a cleared value from the remove list and not
// from the field.
std::string MapSetting::toJson()
{
    Lock lock(m_mutex);
    Poco::JSON::Object::Ptr object = new Poco::JSON::Object(0);
    for (const auto& name : m_fieldNames) {
        // The try is inside the loop so that a field that fails is logged and skipped while the
        // others are still written.
        try {
            const std::string text = stored(name);
            if (!text.empty())
                object->set(name, text);
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("can not convert to JSON by key = %s, with exception -> %s", name,
                                        std::string(e.what())));
        }
    }
    std::ostringstream out;
    Poco::JSON::Stringifier::stringify(object, out, 0, -1, Poco::JSON_WRAP_STRINGS);
    return out.str();
}

// Merges the JSON into the table: fields absent from the text keep their values, and names outside
// the field list are ignored. Returns false, with nothing changed, when there are no fields, when
// the text does not parse or when it is older than the table.
bool MapSetting::fromJson(const std::string& text)
{
    Lock lock(m_mutex);
    if (m_fieldNames.empty())
        return false;
    // Read before any field is set, because setString below stamps the table anew.
    const std::string storedStamp = stored(TimestampKey);

    Poco::JSON::Object::Ptr object;
    try {
        Poco::JSON::Parser parser;
        // Valid JSON that is not an object, such as "[1]", makes extract throw and is handled like
        // a parse error.
        object = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception& e) {
        // The text may come from a peer, be large and carry credentials: it is logged by
        // its size only.
        m_logger.error(Poco::format("failed to parse the JSON: >%s< with exception %s", LogText::Size(text),
                                    LogText::Clip(e.displayText())));
        return false;
    }
    // An empty object brings no change and counts as success.
    if (!object || object->size() == 0)
        return true;

    std::string incomingStamp;
    try {
        // A missing stamp throws here; it is logged, incomingStamp stays empty and the text passes
        // the age check below.
        incomingStamp = object->getValue<std::string>(TimestampKey);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Failed to parse the timestamp: %s", e.displayText()));
    }

    // Refuses only when both stamps are readable, positive and the incoming one is smaller: 150
    // against a stored 200 is refused, 200 against 200 is applied.
    if (!storedStamp.empty() && !incomingStamp.empty()) {
        Poco::Int64 mine = 0, theirs = 0;
        if (Poco::NumberParser::tryParse64(storedStamp, mine, ',') &&
            Poco::NumberParser::tryParse64(incomingStamp, theirs, ',') && mine > 0 && theirs > 0 && theirs < mine)
            return false;
    }

    for (const auto& name : m_fieldNames) {
        if (!object->has(name))
            continue;
        try {
            const Poco::Dynamic::Var value = object->get(name);
            // A JSON null becomes an empty string, which clears the field and puts it on the
            // remove list. A value that does not convert to text is logged, and the field keeps
            // what it had.
            setString(name, value.isEmpty() ? std::string() : value.convert<std::string>());
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("can not parse key %s with exception %s", name, LogText::Clip(e.displayText())));
        }
    }

    // Runs after the fields are set, so a key that has a value in the text and is also on its list
    // ends up empty.
    if (object->has(RemoveListKey)) {
        const Poco::Dynamic::Var list = object->get(RemoveListKey);
        // A null list names no keys.
        const auto names = StringSetConvert::StringToSet(list.isEmpty() ? std::string() : list.convert<std::string>(), ",");
        for (const auto& name : names)
            remove(name);
        // remove() above lists each name again in this table. Clearing the list last leaves it
        // empty, as the removals received are now done: after a list of "b", b is empty and the
        // list names nothing.
        remove(RemoveListKey);
    }
    return true;
}

std::string MapSetting::toString() { return toJson(); }
void MapSetting::toString(std::string& out) { out = toJson(); }
// False therefore also means that the text was older than the table, not just that it was
// malformed.
bool MapSetting::fromString(const std::string& text) { return fromJson(text); }

} // namespace VELTRA
