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
#include "vlavclientintf/CompositeSetting.h"
#include "vlavclientintf/SettingsText.h"

namespace VELTRA {

class DuplicatedSetting : public IndexedCompositeSetting {
public:
    // The elements are the given objects themselves; the template is the first of them.
    explicit DuplicatedSetting(const std::vector<std::shared_ptr<ISettings>>& elements);
    // No elements; `templateSetting` is the template.
    explicit DuplicatedSetting(std::shared_ptr<ISettings> templateSetting);

    std::shared_ptr<ISettings> makeISetting() override;
    // True when at least one element took its piece. Without a template nothing changes
    // and the answer is false.
    bool fromString(const std::string& text) override;

protected:
    // An index at or past the end changes nothing: the setRepeated... family does not
    // grow the list.
    std::shared_ptr<ISettings> elementToWrite(unsigned int index) override;

private:
    const std::shared_ptr<ISettings> m_template;
};

} // namespace VELTRA
