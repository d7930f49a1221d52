#pragma once
// CompositeSetting: the common ground of the settings objects that are a list of other
// settings objects (CombinedSetting, DuplicatedSetting, RepeatedSetting). It holds the
// list, the separator of the text form and the object's own (recursive) mutex.
//
// By-key calls go to the first element that has the key; the text form is the elements'
// texts in order joined by the separator. Every public operation holds the mutex for its
// whole duration, including the calls it passes on to the elements. Making copies and
// reading a text (makeISetting, fromString) are left to each kind of list.
#include "vlavclientintf/ISettings.h"

#include <mutex>

namespace VELTRA {

class CompositeSetting : public ISettings {
public:
    std::string getName() const override;
    std::string getFullName() const override;
    std::vector<std::string> getFieldNames() const override;
    // True when some element with the key has it filled.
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

    std::string debugString() override;
    // Removes the key from every element that has it.
    void remove(const std::string& key) override;
    std::string toString() override;
    void toString(std::string& out) override;

protected:
    // `separator` must outlive the object (the separators are constants).
    CompositeSetting(const char* separator, std::vector<std::shared_ptr<ISettings>> elements);

    // Callers hold m_mutex.
    std::shared_ptr<ISettings> first(const std::string& key) const;
    std::shared_ptr<ISettings> at(unsigned int index) const;

    const char* const m_separator;
    std::vector<std::shared_ptr<ISettings>> m_elements;
    mutable std::recursive_mutex m_mutex;
};

// A CompositeSetting whose elements are also reached by index through the repeated
// families of ISettings: reads go to the element at the index (the default when there is
// none), the add... family does nothing, and the setRepeated... family writes to the
// element elementToWrite gives for the index.
class IndexedCompositeSetting : public CompositeSetting {
public:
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

    void setRepeatedInt64(const std::string& key, unsigned int index, const long long& value) override;
    void setRepeatedInt32(const std::string& key, unsigned int index, const int& value) override;
    void setRepeatedUInt64(const std::string& key, unsigned int index, const unsigned long long& value) override;
    void setRepeatedUInt32(const std::string& key, unsigned int index, const unsigned int& value) override;
    void setRepeatedFloat(const std::string& key, unsigned int index, const float& value) override;
    void setRepeatedDouble(const std::string& key, unsigned int index, const double& value) override;
    void setRepeatedBool(const std::string& key, unsigned int index, const bool& value) override;
    void setRepeatedString(const std::string& key, unsigned int index, const std::string& value) override;
    void setRepeatedEnum(const std::string& key, unsigned int index, const unsigned int& value) override;

protected:
    using CompositeSetting::CompositeSetting;

    // The element a setRepeated... call at `index` writes to, or an empty pointer to
    // write nothing. Called with m_mutex held.
    virtual std::shared_ptr<ISettings> elementToWrite(unsigned int index) = 0;
};

} // namespace VELTRA
