// The read-only report commands: the last scan job from the report database, the last
// signature update from the client daemon.
#include "vlavclientcli/VLAVClientCLI.h"

#include "vlavclientdb/SqliteReportIndexReader.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>

#include <optional>
#include <regex>

namespace VELTRA {

namespace {

const std::string SortableFormat = "%Y-%m-%d %H:%M:%S";
// Update times as the daemon keeps them: date and time in UTC, which it marks with the
// zone letter "Z" after the seconds (older stores leave it out).
const std::string UpdateTimeFormat = "%Y-%m-%dT%H:%M:%S";

// Both keys are taken by position, so these two numbers have to follow any change in the order of
// UpdateStatusSettingKeys.
const std::string& LastSuccessfulUpdateKey() { return UpdateStatusSettingKeys.at(4); }
const std::string& StatusKey() { return UpdateStatusSettingKeys.at(3); }

// An ISO 8601 text with the clock time as written (no conversion to another zone).
std::optional<Poco::DateTime> ParseIso(const std::string& text)
{
    Poco::DateTime time;
    int zone = 0;
    // The first format that fits wins. The zone goes into a variable that is then dropped, so
    // 10:00:00+02:00 is shown as 10:00:00.
    for (const std::string& format : {Poco::DateTimeFormat::ISO8601_FORMAT, Poco::DateTimeFormat::ISO8601_FRAC_FORMAT}) {
        if (Poco::DateTimeParser::tryParse(format, text, time, zone))
            return time;
    }
    return std::nullopt;
}

std::optional<Poco::DateTime> ParseUpdateTime(const std::string& text)
{
    // The date parser reads leniently (any text "parses"): the form is checked first.
    static const std::regex form("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z?");
    // regex_match() compares the whole text, so extra characters before or after the time make it
    // fail, as does a date without a clock time.
    if (!std::regex_match(text, form))
        return std::nullopt;
    Poco::DateTime time;
    int zone = 0;
    // Cuts the zone letter off: a text ending in 08:30:00Z is parsed up to 08:30:00. Without a Z,
    // find() gives npos and substr() keeps the whole text.
    if (!Poco::DateTimeParser::tryParse(UpdateTimeFormat, text.substr(0, text.find('Z')), time, zone))
        return std::nullopt;
    return time;
}

} // namespace

void VLAVClientCLI::LastScan()
{
    auto* reader = SqliteReportIndexReader::instance();
    // The table check comes before the query, which reads from those tables.
    reader->InitTableCheck();
    const auto rows = reader->ReportLastJob();
    if (rows.empty()) {
        m_out << "No last scan result available" << std::endl;
        // No earlier scan is a normal state, so the command ends with the success code.
        exitWith(EXIT_OK);
    }
    const auto& row = rows.front();
    // A start date that is empty or unreadable only drops its own line; scope and result are still
    // printed.
    if (!row.StartDate.empty()) {
        if (const auto start = ParseIso(row.StartDate))
            m_out << "Last scan date: " << Poco::DateTimeFormatter::format(*start, SortableFormat) << std::endl;
    }
    // "%users%" is a placeholder stored in place of a path, so it is replaced by readable words;
    // other scopes are shown as stored.
    m_out << "         Scope: " << (row.Scope == "%users%" ? std::string("User Home Directory") : row.Scope)
          << std::endl;
    m_out << "        Result: " << row.VirusCount << " Virus(es) found in " << row.FileCount << " file(s) scanned."
          << std::endl;
}

// Boils the list down to the newest date and the first state other than 0. The two are picked
// independently and may come from different entries: with the states 0, 2, 100 the state is 2,
// even if the third entry has the newest date.
VLAVClientCLI::UpdateSummary VLAVClientCLI::SummariseUpdateStatus(RepeatedSetting& list)
{
    UpdateSummary summary;
    const auto count = static_cast<unsigned int>(list.getSettingsCount());
    for (unsigned int i = 0; i < count; ++i) {
        const std::string date = list.getRepeatedString(LastSuccessfulUpdateKey(), i, "");
        if (summary.date.empty()) {
            summary.date = date;
        } else {
            const auto kept = ParseUpdateTime(summary.date);
            const auto candidate = ParseUpdateTime(date);
            // Both texts must parse before they are compared, so an empty or malformed date does
            // not replace one already kept. On equal times the earlier entry stays. The original
            // text is stored, not the parsed time.
            if (kept && candidate && *candidate > *kept)
                summary.date = date;
        }
        if (summary.state == 0)
            summary.state = list.getRepeatedInt32(StatusKey(), i, 0);
    }
    return summary;
}

std::string VLAVClientCLI::UpdateStateText(int state)
{
    // An unknown state gives an empty text, which LastUpdate() takes as a sign to print no state
    // line.
    switch (state) {
    case 0:
        return "Not yet done.";
    case 1:
    case 99:
        return "Updating ...";
    case 2:
        return "Finished successfully";
    case 100:
        return "Error while loading files";
    case 101:
        return "No SigUpdate files on server";
    case 102:
        return "Error while processing SigUpdate";
    default:
        return {};
    }
}

void VLAVClientCLI::LastUpdate()
{
    if (!DaemonRunning()) {
        m_out << "vlavclientd: not available" << std::endl;
        exitWith(ExitUnavailable);
    }
    const std::string reply = VLAVClientConnector("").GetSigUpdateStatus();
    if (reply.empty()) {
        m_out << "No settings got from vlavclientd." << std::endl;
        exitWith(ExitSoftware);
    }
    const std::string text = FastBase64::Decode(reply);
    if (text.empty()) {
        m_out << "decode settings error." << std::endl;
        exitWith(ExitSoftware);
    }
    RepeatedSetting list(UpdateStatusSettingKeys);
    if (!list.fromString(text)) {
        m_out << "settings cannot parsed from vlavclientd." << std::endl;
        exitWith(ExitSoftware);
    }
    // An empty list parses without error, so it needs a check of its own; otherwise it would look
    // like an update that was never done.
    if (list.getSettingsCount() == 0) {
        m_out << "settings count = 0." << std::endl;
        exitWith(ExitSoftware);
    }
    const UpdateSummary summary = SummariseUpdateStatus(list);
    // Only when date and state are both missing has nothing happened yet. A state without a date,
    // such as a first update still running, goes on to the lines below.
    if (summary.date.empty() && summary.state == 0) {
        m_out << "Last SigUpdate date: Not done yet." << std::endl;
        return;
    }
    if (!summary.date.empty()) {
        const auto date = ParseUpdateTime(summary.date);
        // A date that does not parse is printed as the daemon sent it rather than dropped.
        m_out << "Last SigUpdate date: "
              << (date ? Poco::DateTimeFormatter::format(*date, SortableFormat) : summary.date) << std::endl;
    }
    const std::string state = UpdateStateText(summary.state);
    if (!state.empty())
        m_out << state << std::endl;
}

} // namespace VELTRA
