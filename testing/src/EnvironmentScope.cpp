#include "testing/EnvironmentScope.h"

#include <cstdlib>

namespace VeltraTesting {

EnvironmentScope::EnvironmentScope(const std::string& name, const std::string& value) : m_name(name)
{
    if (const char* previous = std::getenv(name.c_str())) {
        m_had = true;
        m_previous = previous;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

EnvironmentScope::~EnvironmentScope()
{
    if (m_had)
        ::setenv(m_name.c_str(), m_previous.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace VeltraTesting
