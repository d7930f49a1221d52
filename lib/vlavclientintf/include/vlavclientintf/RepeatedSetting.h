#pragma once
// RepeatedSetting: a list of records over one key table (element 0, element 1, ...),
// read and written by element index through the repeated families of ISettings or taken
// whole by position. Its text form is the element texts in index order joined by
// `repeateddelimiter`. The list starts with one empty MapSetting, grows through the
// setRepeated... family and fromString, and never shrinks.
//
// Thread safety: every public operation holds the object's own (recursive) mutex for its
// whole duration, including the calls it passes on to the elements, so growing the list
// and a whole fromString/toString are atomic with respect to other calls on this object.
// Elements are themselves thread-safe; an element handed out by position may be used
// from other threads directly.
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/SettingsText.h"

#include <mutex>

namespace VELTRA {

class RepeatedSetting : public ISettings {
public:
    explicit RepeatedSetting(std::vector<std::string> fieldNames, SettingsClock clock = SystemSettingsClock);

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
    // An empty pointer is not taken: every element stays a usable object.
    void setSettingByPos(std::shared_ptr<ISettings> setting, int pos) override;
    std::size_t getSettingsCount() override;
    bool hasKey(const std::string& key) const override;
    bool checkPresence(const std::string& key) const override;

    long long getRepeatedInt64(const std::string& key, unsigned int index, long long defaultValue) override;
    int getRepeatedInt32(const std::string& key, unsigned int index, int defaultValue) override;
    unsigned long long getRepeatedUInt64(const std::string& key, unsigned int index,
                                         unsigned long long defaultValue) override;
    unsigned int getRepeatedUInt32(const std::string& key, unsigned int index, unsigned int defaultValue) override;
    float getRepeatedFloat(const std::string& key, unsigned int index, float defaultValue) override;
    double getRepeatedDouble(const std::string& key, unsigned int index, double defaultValue) override;
    bool getRepeatedBool(const std::string& key, unsigned int index, bool defaultValue) override;
    std::string getRepeatedString(const std::string& key, unsigned int index,
                                  const std::string& defaultValue) override;
    unsigned int getRepeatedEnum(const std::string& key, unsigned int index, unsigned int defaultValue) override;

    void addRepeatedInt64(const std::string& key, const long long& value) override;
    void addRepeatedInt32(const std::string& key, const int& value) override;
    void addRepeatedUInt64(const std::string& key, const unsigned long long& value) override;
    void addRepeatedUInt32(const std::string& key, const unsigned int& value) override;
    void addRepeatedFloat(const std::string& key, const float& value) override;
    void addRepeatedDouble(const std::string& key, const double& value) override;
    void addRepeatedBool(const std::string& key, bool value) override;
    void addRepeatedString(const std::string& key, const std::string& value) override;
    void addRepeatedEnum(const std::string& key, const int& value) override;

    // These grow the list to index + 1 elements first.
    void setRepeatedInt64(const std::string& key, unsigned int index, const long long& value) override;
    void setRepeatedInt32(const std::string& key, unsigned int index, const int& value) override;
    void setRepeatedUInt64(const std::string& key, unsigned int index, const unsigned long long& value) override;
    void setRepeatedUInt32(const std::string& key, unsigned int index, const unsigned int& value) override;
    void setRepeatedFloat(const std::string& key, unsigned int index, const float& value) override;
    void setRepeatedDouble(const std::string& key, unsigned int index, const double& value) override;
    void setRepeatedBool(const std::string& key, unsigned int index, const bool& value) override;
    void setRepeatedString(const std::string& key, unsigned int index, const std::string& value) override;
    void setRepeatedEnum(const std::string& key, unsigned int index, const unsigned int& value) override;

    std::string debugString() override;
    void remove(const std::string& key) override;
    std::string toString() override;
    void toString(std::string& out) override;
    // Always true: pieces an element refuses leave that element unchanged.
    bool fromString(const std::string& text) override;

private:
    std::shared_ptr<ISettings> first(const std::string& key) const;
    std::shared_ptr<ISettings> at(unsigned int index) const;
    std::shared_ptr<ISettings> grownTo(unsigned int index);

    const std::vector<std::string> m_fieldNames;
    const SettingsClock m_clock;
    std::vector<std::shared_ptr<ISettings>> m_elements;
    mutable std::recursive_mutex m_mutex;
};

} // namespace VELTRA
