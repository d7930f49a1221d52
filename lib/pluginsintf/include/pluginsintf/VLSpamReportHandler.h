#pragma once
// Reports of the mail-scanning plug-in, sender "MAILSCAN": the rest of the line is a
// report in the settings text form (one JSON object whose values are strings).
#include "pluginsintf/APluginReportsHandler.h"

namespace VELTRA {

class VLSpamReportHandler : public APluginReportsHandler {
public:
    static std::shared_ptr<ISettings> new_report();
    static std::shared_ptr<ISettings> new_reportList();
    // The report's text form; empty for an empty pointer.
    std::string to_string(const std::shared_ptr<ISettings>& report) const;
    // A report read from its text form; an empty pointer (logged) when it is none.
    std::shared_ptr<ISettings> from_string(const std::string& text) const;
    std::shared_ptr<ISettings> fromReportStr(const std::string& sender, const std::string& field,
                                             const std::string& rest) override;
    std::string toProtoSerRepRecord(const std::string& text) override;
};

} // namespace VELTRA
