// The report commands: report lines taken in (REPORT, REPORTLIST), the reports of the
// daemon's own jobs (FULLREPORT), the reports of a user handed out to his tray and GUI
// (GETREPORT, GETJOBREPORT), and stored reports deleted (DELETEREPORT).
#include "vlavclientd/CommandTask.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IReportIntake.h"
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

void CommandTask::processReport()
{
    auto report = fromReportStr(m_payload);
    if (report && m_settings)
        m_settings->ReportQueue()->push(report);
    else
        m_logger.error(Poco::format("failed to parse report %s", LogText::Escape(m_payload)));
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
        if (auto report = fromReportStr(line))
            m_settings->ReportQueue()->push(report);
    }
}

void CommandTask::processFullReport()
{
    if (m_payload.empty() || !m_settings)
        return;
    const std::size_t lineEnd = m_payload.find('\n');
    const std::string text = lineEnd == std::string::npos ? std::string() : m_payload.substr(lineEnd + 1);
    auto report = std::make_shared<MapSetting>(ReportKeys);
    if (!report->fromString(text)) {
        m_logger.error("failed to parse report");
        return;
    }
    const std::string& userKey = ReportKeys.at(ReportKeyUserID);
    // A user's report is his own: it reaches no other user's GUI.
    if (!peerIsRoot())
        report->setInt32(userKey, m_peerUid ? static_cast<int>(*m_peerUid) : -1);
    m_settings->ReportQueue()->push(report);
    // A job the GUI started: its user's GUI fetches the report (GETJOBREPORT).
    if (report->getString(ReportKeys.at(ReportKeyTransactionGUID), "").compare(0, 3, "GUI") != 0)
        return;
    const int uid = report->getInt32(userKey, 0);
    if (uid >= 0)
        PushToUserQueue(*m_settings->GUIJobReportQueue(uid), report, UserReportQueueLimit,
                        [this] { return isCancelled(); });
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
    if (object->isArray("ReportProfileIDs")) {
        const auto list = object->getArray("ReportProfileIDs");
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < list->size(); ++i)
            ids.push_back(list->get(static_cast<unsigned>(i)).convert<std::string>());
        if (!writer.InitTableCheck() || !writer.DeleteReports(ids) || !writer.DeleteReportIndexes(ids))
            m_logger.error("FAILED to delete reports.");
        return;
    }
    const std::string profileId = object->getValue<std::string>("ProfileID");
    const std::string fileName = object->getValue<std::string>("FileName");
    m_logger.information(Poco::format("delete Report filename %s with profileid %s ", LogText::Escape(fileName),
                                      LogText::Escape(profileId)));
    if (!writer.InitTableCheck() || !writer.DeleteReport(profileId, fileName))
        m_logger.error(Poco::format("FAILED to delete report with filename %s: profile name %s ",
                                    LogText::Escape(fileName), LogText::Escape(profileId)));
    if (fileName.empty() && !writer.DeleteReportIndex(profileId))
        m_logger.error(Poco::format("FAILED to delete reportindex: %s", LogText::Escape(profileId)));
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
