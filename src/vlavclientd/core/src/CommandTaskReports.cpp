// The report commands: report lines taken in (REPORT) and the on-access reports of a
// user handed out to his tray (GETREPORT).
#include "vlavclientd/CommandTask.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IReportIntake.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/Format.h>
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

void CommandTask::processGetReport()
{
    if (!m_settings)
        return;
    int uid = 0;
    if (!Poco::NumberParser::tryParse(Poco::trim(m_payload), uid, ','))
        uid = 0;
    // A user's tray fetches that user's reports; only root may fetch another user's.
    if (!peerIsRoot() && (!m_peerUid || static_cast<uid_t>(uid) != *m_peerUid || uid < 0)) {
        m_logger.warning(Poco::format("GETREPORT for user %d refused for user %s", uid,
                                      m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown")));
        return;
    }
    replyReportQueue(*m_settings->GuiReportQueue(uid));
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
