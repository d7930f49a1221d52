// The report commands: report lines taken in (REPORT, REPORTLIST), the reports of the
// daemon's own jobs (FULLREPORT), the reports of a user handed out to his tray and GUI
// (GETREPORT, GETJOBREPORT), and stored reports deleted (DELETEREPORT).
//
// Reports and history belong to someone (JobOwnership). A user other than root stores
// reports only under ids he owns (his local jobs, his own on-demand scans, whose first
// report may claim a fresh id) and deletes only the rows of those; FULLREPORT is the
// daemon's own jobs' and root's alone. The mail and web-filter plug-ins, which run as
// service users of their own, report under their sender names; their reports are taken
// as long as they name no job (ProfileID) that is not the sender's.
#include "vlavclientd/CommandTask.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IReportIntake.h"
#include "vlavclientd/JobOwnership.h"
#include "vlavclientd/PeerTextBounds.h"
#include "vlavclientd/UserRowAccount.h"
#include "pluginsintf/PluginsReportsReg.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/Format.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <vector>

using namespace VELTRA;


std::shared_ptr<ISettings> CommandTask::fromReportStr(const std::string& line)
{
    auto intake = std::dynamic_pointer_cast<IReportIntake>(m_host ? m_host->get_module_from_id(ModuleId::RPRT)
                                                                   : std::shared_ptr<IClientModule>());
    if (!intake)
        return nullptr;
    return intake->fromReportStr(line, m_peerUid, [this] { return isCancelled(); });
}

std::shared_ptr<ISettings> CommandTask::takeReportLine(const std::string& line, bool& refused)
{
    refused = false;
    const std::string sender = line.substr(0, line.find('\t'));
    const bool reportLine = line.find('\t') != std::string::npos;
    // Checked before the line is taken in: taking it in acts on the reported file. A row
    // root's own scan of a user's job reports counts against that user.
    const std::optional<uid_t> found = reportLine ? rowUser(sender) : std::nullopt;
    const bool counted = found.has_value();
    const uid_t user = found.value_or(0);
    if (counted && !admitRows(user)) {
        refused = true;
        return nullptr;
    }
    const auto charged = [&](std::shared_ptr<ISettings> report) {
        if (counted && report && report->getEnum(ReportKeys.at(ReportKeyType), 0) == 1)
            chargeRows(user, 1, UserRowAccount::ReportBytes(*report));
        return report;
    };
    if (peerIsRoot())
        return charged(fromReportStr(line));
    JobOwnership owners(scanModule(), SqliteReportWriter::instance());
    if (!PluginsReportsReg::instance().find(sender)) {
        if (reportLine && !ownsOrClaimsScan(owners, sender)) {
            refused = true;
            refuseReport(sender);
            return nullptr;
        }
        // A path or a detection's name past its bound is cut before anything reads it.
        auto report = fromReportStr(PeerTextBounds::CutReportLine(line));
        if (report)
            boundReport(*report);
        return charged(report);
    }
    auto report = fromReportStr(line);
    const std::string profile = report ? report->getString(ReportKeys.at(ReportKeyProfileID), "") : std::string();
    if (!profile.empty() && (!m_peerUid || !owners.Owns(*m_peerUid, profile))) {
        refused = true;
        refuseReport(profile);
        return nullptr;
    }
    if (report)
        boundReport(*report);
    return charged(report);
}

void CommandTask::boundReport(ISettings& report)
{
    static const struct {
        ReportKeysEnum key;
        std::size_t bound;
        std::string (*cut)(const std::string&, std::size_t);
    } Bounds[] = {
        // The file name is stored in its shown form, whose escapes are kept whole.
        {ReportKeyFileName, PeerTextBounds::PathBytes, &PeerTextBounds::CutShown},
        {ReportKeyURL, PeerTextBounds::PathBytes, &PeerTextBounds::Cut},
        {ReportKeyVirusName, PeerTextBounds::DetectionTextBytes, &PeerTextBounds::Cut},
    };
    for (const auto& bound : Bounds) {
        const std::string& name = ReportKeys.at(bound.key);
        if (report.isFilled(name)) {
            const std::string text = report.getString(name, "");
            if (text.size() > bound.bound)
                report.setString(name, bound.cut(text, bound.bound));
        }
    }
}

std::optional<uid_t> CommandTask::rowUser(const std::string& id)
{
    if (!peerIsRoot())
        return m_peerUid;
    return UserRowAccount::JobUser(scanModule().get(), id);
}

const UserRowAccount::Limits& CommandTask::rowLimits()
{
    if (!m_rowLimits)
        m_rowLimits = UserRowAccount::LimitsOf(m_settings.get());
    return *m_rowLimits;
}

bool CommandTask::admitRows(uid_t uid)
{
    auto& account = UserRowAccount::instance();
    if (account.Admit(uid, rowLimits()))
        return true;
    const std::string word = CommandWord(m_command);
    account.Refused(uid, word.substr(0, word.size() - 1), rowLimits(), m_logger);
    return false;
}

void CommandTask::chargeRows(uid_t uid, long long rows, long long bytes)
{
    UserRowAccount::instance().Charge(uid, rows, bytes, rowLimits());
}

void CommandTask::refuseReport(const std::string& id)
{
    const std::string word = CommandWord(m_command);
    m_logger.warning(Poco::format("%s under %s refused for user %s: the id is not his", word.substr(0, word.size() - 1),
                                  LogText::Clip(id), m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown")));
}

void CommandTask::processReport()
{
    bool refused = false;
    auto report = takeReportLine(m_payload, refused);
    if (report && m_settings)
        m_settings->ReportQueue()->push(report);
    else if (!refused)
        m_logger.error(Poco::format("failed to parse report %s", LogText::Clip(m_payload)));
}

void CommandTask::processReportList()
{
    // A payload that is no JSON object ends the command (logged by runTask); reports of
    // lines before a bad one stay queued.
    const auto object = Poco::JSON::Parser().parse(m_payload).extract<Poco::JSON::Object::Ptr>();
    const auto lines = object ? object->getArray(CommandWord(CMD_REPORTLIST)) : nullptr;
    if (!lines || !m_settings)
        return;
    for (std::size_t i = 0; i < lines->size() && !isCancelled(); ++i) {
        std::string line;
        try {
            line = lines->get(static_cast<unsigned>(i)).convert<std::string>();
        } catch (const Poco::Exception&) {
            continue;
        }
        bool refused = false;
        if (auto report = takeReportLine(line, refused))
            m_settings->ReportQueue()->push(report);
    }
}

void CommandTask::processFullReport()
{
    if (m_payload.empty() || !m_settings)
        return;
    // Only the daemon's own jobs send whole reports; a user's would be stored as it is.
    if (!peerIsRoot()) {
        m_logger.warning(Poco::format("FULLREPORT refused for user %s",
                                      m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown")));
        return;
    }
    const std::size_t lineEnd = m_payload.find('\n');
    const std::string text = lineEnd == std::string::npos ? std::string() : m_payload.substr(lineEnd + 1);
    auto report = std::make_shared<MapSetting>(ReportKeys);
    if (!report->fromString(text)) {
        m_logger.error("failed to parse report");
        return;
    }
    const std::string& userKey = ReportKeys.at(ReportKeyUserID);
    storeUnderUsersId(*report);
    m_settings->ReportQueue()->push(report);
    // A job the GUI started: its user's GUI fetches the report (GETJOBREPORT).
    if (report->getString(ReportKeys.at(ReportKeyTransactionGUID), "").compare(0, 3, "GUI") != 0)
        return;
    const int uid = report->getInt32(userKey, 0);
    if (uid >= 0)
        PushToUserQueue(*m_settings->GUIJobReportQueue(uid), report, UserReportQueueLimit,
                        [this] { return isCancelled(); });
}

void CommandTask::storeUnderUsersId(ISettings& report)
{
    // The outcome of a user's file action (its "UserID") was taken from his allowance when
    // the action was asked for; it is stored under an id of his, so that it counts among
    // his rows. A user's action names a history of his own (see takeJob), the on-access
    // history or none; for the last two the account keeps an id of his (in the on-access
    // history for the one that named it).
    const int user = report.getInt32(ReportKeys.at(ReportKeyUserID), 0);
    if (user <= 0 || report.getEnum(ReportKeys.at(ReportKeyType), 0) != 1)
        return;
    const auto uid = static_cast<uid_t>(user);
    const std::string& key = ReportKeys.at(ReportKeyProfileID);
    const std::string history = report.getString(key, "");
    const bool onAccess = history.rfind("SOA", 0) == 0;
    if (history.empty() || onAccess) {
        const std::string id = UserRowAccount::instance().OutcomeId(uid, onAccess, SqliteReportWriter::instance());
        if (!id.empty())
            report.setString(key, id);
    }
    // The detection's name it carries is the user's text.
    boundReport(report);
    chargeRows(uid, 0, 0);
}

void CommandTask::processGetReport() { replyUserQueue(&ISettingsManager::GuiReportQueue); }

void CommandTask::processGetJobReport() { replyUserQueue(&ISettingsManager::GUIJobReportQueue); }

void CommandTask::replyUserQueue(ReportQueue_t* (ISettingsManager::*queueOf)(int))
{
    if (!m_settings)
        return;
    int uid = 0;
    if (!Poco::NumberParser::tryParse(Poco::trim(m_payload), uid, ','))
        uid = 0;
    // A user's tray and GUI fetch that user's reports; only root may fetch another user's.
    if (!peerIsRoot() && (!m_peerUid || static_cast<uid_t>(uid) != *m_peerUid || uid < 0)) {
        const std::string word = CommandWord(m_command);
        m_logger.warning(Poco::format("%s for user %d refused for user %s", word.substr(0, word.size() - 1), uid,
                                      m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown")));
        return;
    }
    replyReportQueue(*((*m_settings).*queueOf)(uid));
}

void CommandTask::processDeleteReport()
{
    // A payload that is no JSON object, or lacks a member, ends the command (logged by
    // runTask) before anything is deleted.
    const auto object = Poco::JSON::Parser().parse(m_payload).extract<Poco::JSON::Object::Ptr>();
    if (!object)
        return;
    auto& writer = SqliteReportWriter::instance();
    JobOwnership owners(scanModule(), writer);
    // A user deletes the rows of his own jobs and scans only: never the on-access history,
    // another user's or root's.
    auto mayDelete = [&](const std::string& id) {
        if (peerIsRoot() || (m_peerUid && owners.Owns(*m_peerUid, id)))
            return true;
        m_logger.warning(Poco::format("DELETEREPORT of %s refused for user %s: the id is not his",
                                      LogText::Clip(id),
                                      m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown")));
        return false;
    };
    if (object->isArray("ReportProfileIDs")) {
        const auto list = object->getArray("ReportProfileIDs");
        std::vector<std::string> ids;
        bool refused = false;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string id = list->get(static_cast<unsigned>(i)).convert<std::string>();
            if (mayDelete(id))
                ids.push_back(id);
            else
                refused = true;
        }
        if (ids.empty() && refused)
            return;
        if (!writer.InitTableCheck() || !writer.DeleteReports(ids) || !writer.DeleteReportIndexes(ids))
            m_logger.error("FAILED to delete reports.");
        return;
    }
    const std::string profileId = object->getValue<std::string>("ProfileID");
    const std::string fileName = object->getValue<std::string>("FileName");
    // No stored path is longer (a report's is cut to it).
    if (!peerIsRoot() && fileName.size() > PeerTextBounds::PathBytes) {
        m_logger.warning(Poco::format("DELETEREPORT of %s refused for user %s: its file name is longer than %z bytes",
                                      LogText::Clip(profileId),
                                      m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown"),
                                      PeerTextBounds::PathBytes));
        return;
    }
    m_logger.information(Poco::format("delete Report filename %s with profileid %s ", LogText::Clip(fileName),
                                      LogText::Clip(profileId)));
    if (!mayDelete(profileId))
        return;
    if (!writer.InitTableCheck() || !writer.DeleteReport(profileId, fileName))
        m_logger.error(Poco::format("FAILED to delete report with filename %s: profile name %s ",
                                    LogText::Clip(fileName), LogText::Clip(profileId)));
    if (fileName.empty() && !writer.DeleteReportIndex(profileId))
        m_logger.error(Poco::format("FAILED to delete reportindex: %s", LogText::Clip(profileId)));
}

void CommandTask::replyReportQueue(ReportQueue_t& queue)
{
    std::string reply;
    std::vector<std::shared_ptr<ISettings>> taken;
    while (queue.size() > 0 && static_cast<int>(taken.size()) < MaxReportsPerReply && !isCancelled()) {
        std::shared_ptr<ISettings> report;
        if (!queue.try_pop(report) || !report)
            continue;
        reply += FastBase64::Encode(report->toString());
        taken.push_back(report);
        if (static_cast<int>(taken.size()) < MaxReportsPerReply)
            reply += '\x18';
    }
    if (reply.empty() || m_socket->Send(reply) > 0)
        return;
    // Not delivered: the reports wait for the next request, in their order.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        queue.push_front(*it);
    m_logger.warning(Poco::format("GETREPORT reply could not be sent; %z reports kept", taken.size()));
}
