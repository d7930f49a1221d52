#pragma once
// MapSetting: one flat key table whose values are held as text. Its text form is the
// unit every settings text is built from: one compact JSON object, members in ascending
// byte order of their names, every value a JSON string, only filled field names, plus
// the bookkeeping members
//   "MAPSETTINGSUPDATETIMESTAMP"  time of the last change (decimal seconds), and
//   "MAPSETTINGSREMOVEVALUEKEY"   keys cleared since the last synchronisation, sorted,
//                                 joined by ",".
// A receiver refuses a text whose stamp is older than its own and clears the keys the
// text lists.
//
// Thread safety: every public operation takes the object's own (recursive) mutex for its
// whole duration, so single reads and writes, the removal-list bookkeeping of a setter
// and a whole fromString/toString are atomic with respect to each other.
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/SettingsText.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Util/MapConfiguration.h>

#include <mutex>

namespace VELTRA {

class MapSetting : public ISettings {
public:
    static constexpr char TimestampKey[] = "MAPSETTINGSUPDATETIMESTAMP";
    static constexpr char RemoveListKey[] = "MAPSETTINGSREMOVEVALUEKEY";

    // A table over `fieldNames` followed by the two bookkeeping names (appended always).
    explicit MapSetting(std::vector<std::string> fieldNames, SettingsClock clock = SystemSettingsClock);
    // A table without field names: it writes "{}" and refuses every text.
    MapSetting();

    std::shared_ptr<ISettings> makeISetting() override;
    std::string getName() const override;
    std::string getFullName() const override;
    std::vector<std::string> getFieldNames() const override;
    bool isFilled(const std::string& key) override;
    std::vector<std::string> getFilledElemNames() override;
    Poco::Any getAny(const std::string& key, Poco::Any defaultValue) override;
    int getKeyType(const std::string& key) const override;

    std::string getString(const std::string& key, const std::string& defaultValue) override;
    long long getInt64(const std::string& key, long long defaultValue) override;
    int getInt32(const std::string& key, int defaultValue) override;
    unsigned long long getUInt64(const std::string& key, unsigned long long defaultValue) override;
    unsigned int getUInt32(const std::string& key, unsigned int defaultValue) override;
    double getDouble(const std::string& key, double defaultValue) override;
    bool getBool(const std::string& key, bool defaultValue) override;
    unsigned int getEnum(const std::string& key, unsigned int defaultValue) override;

    void setString(const std::string& key, const std::string& value) override;
    void setInt32(const std::string& key, const int& value) override;
    void setInt64(const std::string& key, const long long& value) override;
    void setUInt32(const std::string& key, const unsigned int& value) override;
    void setUInt64(const std::string& key, const unsigned long long& value) override;
    void setDouble(const std::string& key, const double& value) override;
    void setBool(const std::string& key, bool value) override;
    void setEnum(const std::string& key, const int& value) override;

    std::shared_ptr<ISettings> getElem(const std::string& key, bool) override;
    std::shared_ptr<ISettings> addElem(const std::string& key) override;
    bool removeElem(const std::string& key) override;
    bool isRepeated(const std::string& key) const override;
    std::size_t getRepeatedElemCount(const std::string& key) override;
    std::shared_ptr<ISettings> getRepeatedElem(const std::string& key, unsigned long index) override;
    std::shared_ptr<ISettings> addRepeatedElem(const std::string& key) override;
    bool removeLastRepeatedElem(const std::string& key) override;
    bool swapRepeatedElem(const std::string& key, int, int) override;
    std::shared_ptr<ISettings> getSettingByPos(int pos) override;
    void setSettingByPos(std::shared_ptr<ISettings> setting, int pos) override;
    std::size_t getSettingsCount() override;
    bool hasKey(const std::string& key) const override;

    // Field names in table order as "name=value", separated by one tab.
    std::string debugString() override;
    void remove(const std::string& key) override;
    std::string toString() override;
    void toString(std::string& out) override;
    bool fromString(const std::string& text) override;

    std::string toJson();
    bool fromJson(const std::string& text);

    // Removal-list bookkeeping, used by the setters and remove.
    void AddKeyIntoRemoveList(const std::string& key);
    void EraseKeyFromRemoveList(const std::string& key);

private:
    std::string stored(const std::string& key) const; // "" when absent
    bool isFieldName(const std::string& key) const;
    void store(const std::string& key, const std::string& text, bool nonEmpty);
    void stamp();

    Poco::Logger& m_logger;
    Poco::AutoPtr<Poco::Util::MapConfiguration> m_config;
    std::vector<std::string> m_fieldNames;
    SettingsClock m_clock;
    mutable std::recursive_mutex m_mutex;
};

} // namespace VELTRA
