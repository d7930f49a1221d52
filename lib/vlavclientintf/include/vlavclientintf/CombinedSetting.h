#pragma once
// CombinedSetting: several key tables held as one settings object, one MapSetting per
// table, reached by key as if they were one table (the first table that holds a key
// answers for it) or by position as parts. Its text form is the parts' texts in part
// order joined by `combinedSettingsDelimiter`; a text is taken only when it has exactly
// one piece per part.
//
// Thread safety: every public operation holds the object's own (recursive) mutex for its
// whole duration, including the calls it passes on to the parts, so replacing a part and
// a whole fromString/toString are atomic with respect to other calls on this object.
// Parts are themselves thread-safe and may be used from other threads directly.
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/SettingsText.h"

#include <Poco/Logger.h>

#include <mutex>

namespace VELTRA {

class CombinedSetting : public ISettings {
public:
    explicit CombinedSetting(std::vector<std::vector<std::string>> keyLists,
                             SettingsClock clock = SystemSettingsClock);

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

    std::shared_ptr<ISettings> getElem(const std::string& key, bool flag) override;
    std::shared_ptr<ISettings> addElem(const std::string& key) override;
    bool removeElem(const std::string& key) override;
    bool isRepeated(const std::string& key) const override;
    std::size_t getRepeatedElemCount(const std::string& key) override;
    std::shared_ptr<ISettings> getRepeatedElem(const std::string& key, unsigned long index) override;
    std::shared_ptr<ISettings> addRepeatedElem(const std::string& key) override;
    bool removeLastRepeatedElem(const std::string& key) override;
    bool swapRepeatedElem(const std::string& key, int, int) override;
    std::shared_ptr<ISettings> getSettingByPos(int pos) override;
    // An empty pointer is not taken: every part stays a usable object.
    void setSettingByPos(std::shared_ptr<ISettings> setting, int pos) override;
    std::size_t getSettingsCount() override;
    bool hasKey(const std::string& key) const override;
    bool checkPresence(const std::string& key) const override;

    std::string debugString() override;
    void remove(const std::string& key) override;
    std::string toString() override;
    void toString(std::string& out) override;
    // True when at least one part took its piece; a wrong piece count changes nothing.
    bool fromString(const std::string& text) override;

private:
    std::shared_ptr<ISettings> first(const std::string& key) const;

    Poco::Logger& m_logger;
    const std::vector<std::vector<std::string>> m_keyLists;
    const SettingsClock m_clock;
    std::vector<std::shared_ptr<ISettings>> m_parts;
    mutable std::recursive_mutex m_mutex;
};

} // namespace VELTRA
