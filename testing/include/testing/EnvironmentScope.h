#pragma once
// Sets an environment variable while it lives (child processes started meanwhile inherit
// it) and gives it back its earlier value, or removes it when it had none.
#include <string>

namespace VeltraTesting {

class EnvironmentScope {
public:
    EnvironmentScope(const std::string& name, const std::string& value);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::string m_name;
    std::string m_previous;
    bool m_had = false;
};

} // namespace VeltraTesting
