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
#include "vlavclientintf/CompositeSetting.h"
#include "vlavclientintf/SettingsText.h"

namespace VELTRA {

class RepeatedSetting : public IndexedCompositeSetting {
public:
    explicit RepeatedSetting(std::vector<std::string> fieldNames, SettingsClock clock = SystemSettingsClock);

    std::shared_ptr<ISettings> makeISetting() override;
    // The first element's names.
    std::string getName() const override;
    std::string getFullName() const override;
    // True when every element with the key has it filled.
    bool isFilled(const std::string& key) override;
    // The number of elements, whatever the key.
    std::size_t getRepeatedElemCount(const std::string& key) override;
    // Does nothing: the elements keep their keys.
    void remove(const std::string& key) override;
    // Always true: pieces an element refuses leave that element unchanged.
    bool fromString(const std::string& text) override;

protected:
    // The setRepeated... family grows the list to index + 1 elements first.
    std::shared_ptr<ISettings> elementToWrite(unsigned int index) override;

private:
    const std::vector<std::string> m_fieldNames;
    const SettingsClock m_clock;
};

} // namespace VELTRA
