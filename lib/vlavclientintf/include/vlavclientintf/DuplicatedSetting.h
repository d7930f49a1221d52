#pragma once
// DuplicatedSetting: a list of same-shaped settings objects made from a template (for
// example a list of scan jobs, each a CombinedSetting over the job, scan-profile and
// job-status tables). Its text form is the elements' texts in index order joined by
// `duplicateddelimiter`; a text replaces the whole list, one new element (made with the
// template's makeISetting) per piece.
//
// Thread safety: every public operation holds the object's own (recursive) mutex for its
// whole duration, including the calls it passes on to the elements, so replacing the
// list in fromString is atomic with respect to other calls on this object. Elements are
// themselves thread-safe; elements handed out by position, or shared with a copy made by
// makeISetting, may be used from other threads directly.
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/SettingsText.h"

#include <mutex>

namespace VELTRA {

class DuplicatedSetting : public ISettings {
public:
    // The elements are the given objects themselves; the template is the first of them.
    explicit DuplicatedSetting(const std::vector<std::shared_ptr<ISettings>>& elements);
    // No elements; `templateSetting` is the template.
    explicit DuplicatedSetting(std::shared_ptr<ISettings> templateSetting);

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

    // An index at or past the end changes nothing: the list does not grow.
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
    // True when at least one element took its piece. Without a template nothing changes
    // and the answer is false.
    bool fromString(const std::string& text) override;

private:
    std::shared_ptr<ISettings> first(const std::string& key) const;
    std::shared_ptr<ISettings> at(unsigned int index) const;

    std::vector<std::shared_ptr<ISettings>> m_elements;
    const std::shared_ptr<ISettings> m_template;
    mutable std::recursive_mutex m_mutex;
};

} // namespace VELTRA
