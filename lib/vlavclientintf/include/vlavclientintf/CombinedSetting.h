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
#include "vlavclientintf/CompositeSetting.h"
#include "vlavclientintf/SettingsText.h"

#include <Poco/Logger.h>

namespace VELTRA {

class CombinedSetting : public CompositeSetting {
public:
    explicit CombinedSetting(std::vector<std::vector<std::string>> keyLists,
                             SettingsClock clock = SystemSettingsClock);

    std::shared_ptr<ISettings> makeISetting() override;
    // True when at least one part took its piece; a wrong piece count changes nothing.
    bool fromString(const std::string& text) override;

private:
    Poco::Logger& m_logger;
    const std::vector<std::vector<std::string>> m_keyLists;
    const SettingsClock m_clock;
};

} // namespace VELTRA
