/*
 * Keeps one MapSetting per key list and reads a text whose pieces, cut at
 * combinedSettingsDelimiter, belong to those maps by position. Lookup by key and output come from
 * CompositeSetting.
 */
#include "vlavclientintf/CombinedSetting.h"

#include "CompositeHelpers.h"
#include "vlavclientintf/MapSetting.h"

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;

CombinedSetting::CombinedSetting(std::vector<std::vector<std::string>> keyLists, SettingsClock clock)
    : CompositeSetting(combinedSettingsDelimiter, {})
    , m_logger(Poco::Logger::get("vlavclientintf.CombinedSetting"))
    , m_keyLists(std::move(keyLists))
    , m_clock(clock ? std::move(clock) : SettingsClock(SystemSettingsClock))
{
    for (const auto& keys : m_keyLists)
        m_elements.push_back(std::make_shared<MapSetting>(keys, m_clock));
}

std::shared_ptr<ISettings> CombinedSetting::makeISetting()
{
    return std::make_shared<CombinedSetting>(m_keyLists, m_clock);
}

bool CombinedSetting::fromString(const std::string& text)
{
    Lock lock(m_mutex);
    const auto pieces = SettingsDetail::splitAll(text, combinedSettingsDelimiter);
    if (pieces.size() != m_elements.size()) {
        m_logger.error("contained message size is not correct");
        return false;
    }
    bool taken = false;
    // The call stands before the || so that a map still gets its piece after an earlier one
    // succeeded; one success among three pieces is enough for true.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        taken = m_elements[i]->fromString(pieces[i]) || taken;
    return taken;
}

} // namespace VELTRA
