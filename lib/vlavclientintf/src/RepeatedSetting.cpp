/*
 * Keeps a list of settings elements that share one set of field names and one clock, and reads
 * them from text joined by a delimiter. The list starts with one element and grows when a higher
 * index is written or a longer text is read. The name comes from the first element.
 */
#include "vlavclientintf/RepeatedSetting.h"

#include "CompositeHelpers.h"
#include "vlavclientintf/MapSetting.h"

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;

// An empty clock is replaced by SystemSettingsClock, so the elements get a callable one.
RepeatedSetting::RepeatedSetting(std::vector<std::string> fieldNames, SettingsClock clock)
    : IndexedCompositeSetting(repeateddelimiter, {})
    , m_fieldNames(std::move(fieldNames))
    , m_clock(clock ? std::move(clock) : SettingsClock(SystemSettingsClock))
{
    m_elements.push_back(std::make_shared<MapSetting>(m_fieldNames, m_clock));
}

std::shared_ptr<ISettings> RepeatedSetting::makeISetting()
{
    return std::make_shared<RepeatedSetting>(m_fieldNames, m_clock);
}

std::shared_ptr<ISettings> RepeatedSetting::elementToWrite(unsigned int index)
{
    // Fills the gap up to the index: writing index 2 with one element present appends two.
    while (m_elements.size() <= index)
        m_elements.push_back(std::make_shared<MapSetting>(m_fieldNames, m_clock));
    return m_elements[index];
}

std::string RepeatedSetting::getName() const
{
    Lock lock(m_mutex);
    return m_elements.empty() ? std::string() : m_elements.front()->getName();
}

std::string RepeatedSetting::getFullName() const
{
    Lock lock(m_mutex);
    return m_elements.empty() ? std::string() : m_elements.front()->getFullName();
}

bool RepeatedSetting::isFilled(const std::string& key)
{
    Lock lock(m_mutex);
    // Elements that do not know the key are passed over, so a key unknown to them all counts as
    // filled.
    for (const auto& e : m_elements)
        if (e->hasKey(key) && !e->isFilled(key))
            return false;
    return true;
}

std::size_t RepeatedSetting::getRepeatedElemCount(const std::string&)
{
    Lock lock(m_mutex);
    return m_elements.size();
}

void RepeatedSetting::remove(const std::string&) {}

bool RepeatedSetting::fromString(const std::string& text)
{
    Lock lock(m_mutex);
    // Empty text still gives one piece.
    const auto pieces = SettingsDetail::splitAll(text, repeateddelimiter);
    while (m_elements.size() < pieces.size())
        m_elements.push_back(makeISetting());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        m_elements[i]->fromString(pieces[i]);
    return true;
}

} // namespace VELTRA
