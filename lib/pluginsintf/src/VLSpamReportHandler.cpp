/*
 * Passes mail scan reports along in the settings' own text form, which to_string writes and
 * from_string reads back into a new report over the same ReportKeys. Text that cannot be read is
 * logged and gives null, so callers of from_string and fromReportStr must check the result.
 */
#include "pluginsintf/VLSpamReportHandler.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"

namespace VELTRA {

std::shared_ptr<ISettings> VLSpamReportHandler::new_report() { return std::make_shared<MapSetting>(ReportKeys); }

std::shared_ptr<ISettings> VLSpamReportHandler::new_reportList()
{
    return std::make_shared<RepeatedSetting>(ReportKeys);
}

std::string VLSpamReportHandler::to_string(const std::shared_ptr<ISettings>& report) const
{
    // A null report gives an empty string.
    return report ? report->toString() : std::string();
}

std::shared_ptr<ISettings> VLSpamReportHandler::from_string(const std::string& text) const
{
    auto report = new_report();
    if (!report->fromString(text)) {
        m_logger.error("VLSpamReportHandler::from_string: Failed parsing Report string");
        return nullptr;
    }
    return report;
}

std::shared_ptr<ISettings> VLSpamReportHandler::fromReportStr(const std::string&, const std::string&,
                                                              const std::string& rest)
{
    // The report is wholly in the third argument; the other two play no part.
    return from_string(rest);
}

std::string VLSpamReportHandler::toProtoSerRepRecord(const std::string& text) { return text; }

} // namespace VELTRA
