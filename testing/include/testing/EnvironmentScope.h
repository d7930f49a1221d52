#pragma once
// Sets (a value) or unsets (no value) environment variables while it lives (child
// processes started meanwhile inherit them) and gives each back its earlier value, or
// removes it when it had none. Use it before the code under test starts threads that
// read the environment.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VeltraTesting {

class EnvironmentScope {
public:
    EnvironmentScope(const std::string& name, const std::string& value);
    EnvironmentScope(std::initializer_list<std::pair<std::string, std::optional<std::string>>> values);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    void set(const std::string& name, const std::optional<std::string>& value);

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace VeltraTesting
