#pragma once
// Reports of the web-filter (ICAP) plug-in, sender "c-icap-report": the line's second
// field is the URL, the rest one JSON object. A virus found on a page becomes a report of
// type 5, a blocked page one of type 6, and a JSON text that cannot be read one of type
// 100 (state 32): every line gives a report.
#include "pluginsintf/APluginReportsHandler.h"

#include <rapidjson/document.h>

namespace VELTRA {

class VLICAPReportHandler : public APluginReportsHandler {
public:
    // The report-type numbering of the management server.
    static constexpr int UrlVirusReport = 5;
    static constexpr int UrlBlacklistReport = 6;
    static constexpr int InvalidReport = 100;
    static constexpr int WebFilterSender = 8;

    std::shared_ptr<ISettings> new_report() const;
    std::shared_ptr<ISettings> fromReportStr(const std::string& sender, const std::string& url,
                                             const std::string& json) override;
    void addVirInfoToReport(const std::shared_ptr<ISettings>& report, const std::string& url,
                            const rapidjson::Document& document);
    void addBlInfoToReport(const std::shared_ptr<ISettings>& report, const std::string& url,
                           const std::string& reason);
    unsigned int getStateFromStr(const std::string& reason) const;
    unsigned int getBlockedEnumFromStr(const std::string& reason) const;
    std::string toProtoSerRepRecord(const std::string& text) override;
};

} // namespace VELTRA
