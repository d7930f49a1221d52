/*
 * Changes environment variables for the lifetime of an object. Each set first saves the earlier
 * value, and the destructor puts the values back.
 */
#include "testing/EnvironmentScope.h"

#include <cstdlib>

namespace VeltraTesting {

EnvironmentScope::EnvironmentScope(const std::string& name, const std::string& value) { set(name, value); }

EnvironmentScope::EnvironmentScope(
    std::initializer_list<std::pair<std::string, std::optional<std::string>>> values)
{
    for (const auto& [name, value] : values)
        set(name, value);
}

void EnvironmentScope::set(const std::string& name, const std::optional<std::string>& value)
{
    const char* previous = std::getenv(name.c_str());
    // nullopt marks a variable that was not set, which differs from one set to an empty string.
    m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

EnvironmentScope::~EnvironmentScope()
{
    // Goes backwards so that a name set twice ends at its first saved value.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

} // namespace VeltraTesting
