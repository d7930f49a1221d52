/*
 * Reads a text into a run of like elements. fromString splits the text at duplicateddelimiter and
 * asks a template element for one new, separate element per piece. The template is the first
 * non-null element of the list given, or the one passed alone.
 */
#include "vlavclientintf/DuplicatedSetting.h"

#include "CompositeHelpers.h"

namespace VELTRA {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
std::vector<std::shared_ptr<ISettings>> withoutEmpty(const std::vector<std::shared_ptr<ISettings>>& elements)
{
    std::vector<std::shared_ptr<ISettings>> out;
    for (const auto& e : elements)
        if (e)
            out.push_back(e);
    return out;
}
} // namespace

DuplicatedSetting::DuplicatedSetting(const std::vector<std::shared_ptr<ISettings>>& elements)
    : IndexedCompositeSetting(duplicateddelimiter, withoutEmpty(elements))
    , m_template(m_elements.empty() ? nullptr : m_elements.front())
{
}

DuplicatedSetting::DuplicatedSetting(std::shared_ptr<ISettings> templateSetting)
    : IndexedCompositeSetting(duplicateddelimiter, {})
    , m_template(std::move(templateSetting))
{
}

std::shared_ptr<ISettings> DuplicatedSetting::makeISetting()
{
    Lock lock(m_mutex);
    return std::make_shared<DuplicatedSetting>(m_elements);
}

std::shared_ptr<ISettings> DuplicatedSetting::elementToWrite(unsigned int index)
{
    return at(index);
}

bool DuplicatedSetting::fromString(const std::string& text)
{
    Lock lock(m_mutex);
    if (!m_template)
        return false;
    const auto pieces = SettingsDetail::splitAll(text, duplicateddelimiter);
    // The old elements go before parsing, so they are replaced even when no piece is taken.
    m_elements.clear();
    bool taken = false;
    for (const auto& piece : pieces) {
        auto element = m_template->makeISetting();
        // fromString stands first in the "||": with taken first, pieces after the first success
        // would not be parsed.
        taken = element->fromString(piece) || taken;
        m_elements.push_back(std::move(element));
    }
    return taken;
}

} // namespace VELTRA
