#pragma once
// Helpers shared by the composite settings classes (not part of the public interface).
#include "SettingsHelpers.h"
#include "vlavclientintf/ISettings.h"

#include <memory>
#include <string>
#include <vector>

namespace VELTRA::SettingsDetail {

using Parts = std::vector<std::shared_ptr<ISettings>>;

// The first part, in order, that has the key; an empty pointer when none has it.
inline std::shared_ptr<ISettings> firstWithKey(const Parts& parts, const std::string& key)
{
    for (const auto& part : parts)
        if (part->hasKey(key))
            return part;
    return {};
}

// The parts' texts in order, with `delimiter` written before a text whenever the text
// built so far is not empty.
template <typename TextOf>
std::string joinTexts(const Parts& parts, const char* delimiter, TextOf textOf)
{
    std::string out;
    for (const auto& part : parts) {
        std::string text = textOf(*part);
        if (!out.empty())
            out += delimiter;
        out += text;
    }
    return out;
}

// The parts' names joined with a line feed the same way.
template <typename NameOf>
std::string joinNames(const Parts& parts, NameOf nameOf)
{
    return joinTexts(parts, "\n", nameOf);
}

inline std::vector<std::string> concatLists(const Parts& parts, std::vector<std::string> (*listOf)(ISettings&))
{
    std::vector<std::string> out;
    for (const auto& part : parts) {
        auto list = listOf(*part);
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

} // namespace VELTRA::SettingsDetail
