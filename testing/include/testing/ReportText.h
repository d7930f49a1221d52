#pragma once
// A report (settings over the report keys) as one line for comparisons: its filled keys
// as "key=value" in key-table order. The values a test cannot know are checked for their
// form and replaced: "Date" by DATE (UTC ISO 8601 with "Z"), an on-access "ProfileID"
// with a fresh UUID by SOA-UUID. Header only: its users link the settings library.
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/KeyTables.h"

#include <memory>
#include <regex>
#include <string>

namespace VeltraTesting {

inline std::string ReportText(const std::shared_ptr<VELTRA::ISettings>& report)
{
    if (!report)
        return "no report";
    static const std::regex iso("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    static const std::regex soa("SOA-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::string text;
    for (const auto& key : VELTRA::ReportKeys) {
        if (!report->isFilled(key))
            continue;
        std::string value = report->getString(key, "");
        if (key == "Date")
            value = std::regex_match(value, iso) ? "DATE" : "bad date " + value;
        if (key == "ProfileID" && std::regex_match(value, soa))
            value = "SOA-UUID";
        text += (text.empty() ? "" : " ") + key + "=" + value;
    }
    return text;
}

} // namespace VeltraTesting
