/*
 * Sends requests to the client daemon over a local socket, using a new connection for each one.
 * The named requests only choose a command word, a payload and a helper; the helper opens, sends,
 * perhaps reads, and closes after every successful open. The helpers differ in what they wait for:
 * notify and trigger for nothing, query and exchange for a reply, handled for the end of the
 * connection, and confirm for an exact OK. Picking a helper therefore decides what a true or an
 * empty result means.
 */
#include "vlavclientintf/VLAVClientConnector.h"

#include "vlavclientintf/CommandWords.h"
#include "vlavclientintf/SocketPaths.h"

namespace VELTRA {

// Poco::Timespan takes seconds and microseconds, so these are 60 seconds and 600 seconds, which is
// ten minutes.
const Poco::Timespan VLAVClientConnector::DefaultTimeout(60, 0);
const Poco::Timespan VLAVClientConnector::SystemInfoTimeout(600, 0);

// An empty path selects the daemon's standard socket. Nothing is connected here; that happens anew
// in each request.
VLAVClientConnector::VLAVClientConnector(const std::string& path, Poco::Timespan timeout, Poco::Timespan longTimeout)
    : m_path(path.empty() ? AVClientSocketPath() : path)
    , m_timeout(timeout)
    , m_longTimeout(longTimeout)
{
}

VLAVClientConnector::~VLAVClientConnector() = default;

// The timeouts are set before connecting so that they are in place for the sends and reads that
// follow. Only a negative result of Connect counts as failure. Callers return without Close when
// this fails.
bool VLAVClientConnector::open(const Poco::Timespan& timeout)
{
    SetTimeouts(timeout);
    return Connect(m_path, timeout) >= 0;
}

// For commands without payload. A failed connection, send or read gives an empty text, which a
// caller cannot tell from an empty answer.
std::string VLAVClientConnector::query(int command, const Poco::Timespan& timeout)
{
    std::string reply;
    if (!open(timeout))
        return reply;
    // Read may have stored part of an answer before it failed, so the text is cleared rather than
    // handed on incomplete.
    if (Send(CommandWord(command)) > 0 && Read(reply) <= 0)
        reply.clear();
    Close();
    return reply;
}

// The result says whether the request was sent, not whether an answer came: true with an empty
// reply means the send worked but the read brought nothing.
bool VLAVClientConnector::exchange(int command, const std::string& payload, std::string& reply)
{
    reply.clear();
    if (!open(m_timeout))
        return false;
    // The payload follows the command word directly, with no separator added here. An empty
    // payload is not sent, and the call returns false after closing the connection.
    const bool sent = !payload.empty() && Send(CommandWord(command) + payload) > 0;
    if (sent && Read(reply) <= 0)
        reply.clear();
    Close();
    return sent;
}

// Drops the sent flag of exchange, so a request that was not sent and one without an answer both
// come back as an empty text.
std::string VLAVClientConnector::queryWith(int command, const std::string& payload)
{
    std::string reply;
    exchange(command, payload, reply);
    return reply;
}

// Sends and closes without reading, so true means the bytes went out and says nothing about what
// the daemon did with them.
bool VLAVClientConnector::notify(int command, const std::string& payload)
{
    if (!open(m_timeout))
        return false;
    const bool sent = !payload.empty() && Send(CommandWord(command) + payload) > 0;
    Close();
    return sent;
}

// Like notify, but stays connected after sending until the read ends, by the daemon closing or by
// the timeout.
bool VLAVClientConnector::handled(int command, const std::string& payload)
{
    if (!open(m_timeout))
        return false;
    const bool sent = !payload.empty() && Send(CommandWord(command) + payload) > 0;
    if (sent) {
        // The daemon answers these words with nothing but the end of the connection.
        std::string ignored;
        // The result is ignored on purpose: an end of connection is the expected outcome here, so
        // the return value still reports only the send.
        Read(ignored);
    }
    Close();
    return sent;
}

// The strictest helper: true needs a successful send and a reply that is exactly OK. A missing,
// longer or differently written answer counts as not confirmed.
bool VLAVClientConnector::confirm(int command, const std::string& payload)
{
    if (!open(m_timeout))
        return false;
    bool confirmed = false;
    if (!payload.empty() && Send(CommandWord(command) + payload) > 0) {
        std::string reply;
        confirmed = Read(reply) > 0 && reply == "OK";
    }
    Close();
    return confirmed;
}

// A bare command word without payload, so there is no test for an empty text, and no answer is
// awaited.
bool VLAVClientConnector::trigger(int command)
{
    if (!open(m_timeout))
        return false;
    const bool sent = Send(CommandWord(command)) > 0;
    Close();
    return sent;
}

std::string VLAVClientConnector::GetConfig() { return query(CMD_GETCONFIG, m_timeout); }
std::string VLAVClientConnector::GetSOAConfig() { return query(CMD_GETSOACONFIG, m_timeout); }
std::string VLAVClientConnector::GetSODConfig() { return query(CMD_GETSODCONFIG, m_timeout); }
// The parameter hides the member function query inside this body; the call goes to queryWith,
// which also carries the payload.
std::string VLAVClientConnector::GetReport(const std::string& query) { return queryWith(CMD_GETREPORT, query); }
std::string VLAVClientConnector::GetTask() { return query(CMD_GETTASK, m_timeout); }
std::string VLAVClientConnector::GetSigUpdateSetting() { return query(CMD_GETSIGUPDATESETTING, m_timeout); }
std::string VLAVClientConnector::GetPgmUpdateSetting() { return query(CMD_GETPGMUPDATESETTING, m_timeout); }
std::string VLAVClientConnector::GetHQSConfig() { return query(CMD_GETHQSCONFIG, m_timeout); }
std::string VLAVClientConnector::GetHQSSOAConfig() { return query(CMD_GETHQSSOACONFIG, m_timeout); }
std::string VLAVClientConnector::GetHQSTask() { return query(CMD_GETHQSTASK, m_timeout); }
// Uses the same command word as SyncConfig, but does not wait for the text the daemon sends back.
bool VLAVClientConnector::SendConfig(const std::string& text) { return notify(CMD_CONFIG, text); }
// Returns the daemon's reply to the configuration, which is empty if the exchange failed at some
// step.
std::string VLAVClientConnector::SyncConfig(const std::string& text) { return queryWith(CMD_CONFIG, text); }
bool VLAVClientConnector::SendHQSConfig(const std::string& text) { return notify(CMD_HQSCONFIG, text); }
bool VLAVClientConnector::SendHQSSOAConfig(const std::string& text) { return notify(CMD_HQSSOACONFIG, text); }
bool VLAVClientConnector::Report(const std::string& text) { return notify(CMD_REPORT, text); }
bool VLAVClientConnector::FullReport(const std::string& text) { return notify(CMD_FULLREPORT, text); }
bool VLAVClientConnector::SendHQSSigUpdateConfig(const std::string& text)
{
    return notify(CMD_HQSSIGUPDATESETTING, text);
}
bool VLAVClientConnector::SendHQSSigUpdateStatus(const std::string& text)
{
    return notify(CMD_HQSSIGUPDATESTATUS, text);
}
// Goes through handled, so the call returns only after the connection has ended or the read has
// given up, unlike the program update setting below.
bool VLAVClientConnector::SendSigUpdateConfig(const std::string& text) { return handled(CMD_SIGUPDATESETTING, text); }
bool VLAVClientConnector::SendPgmUpdateConfig(const std::string& text) { return notify(CMD_PGMUPDATESETTING, text); }
// This setting and the next need the daemon's OK; false can mean not sent, not answered or
// refused.
bool VLAVClientConnector::SendSOAConfig(const std::string& text) { return confirm(CMD_SOACONFIG, text); }
bool VLAVClientConnector::SendSODConfig(const std::string& text) { return confirm(CMD_SODCONFIG, text); }
std::string VLAVClientConnector::GetStatus() { return query(CMD_GETSTATUS, m_timeout); }
bool VLAVClientConnector::SigUpdate() { return trigger(CMD_SIGUPDATE); }
bool VLAVClientConnector::SigUpdateHQS() { return trigger(CMD_SIGUPDATEHQS); }
bool VLAVClientConnector::JobTask(const std::string& text) { return notify(CMD_JOBTASK, text); }
// Job start and job done wait for the end of the connection, while job status and the file counts
// are sent without waiting.
bool VLAVClientConnector::JobStart(const std::string& text) { return handled(CMD_JOBSTART, text); }
bool VLAVClientConnector::JobDone(const std::string& text) { return handled(CMD_JOBDONE, text); }
bool VLAVClientConnector::JobStatus(const std::string& text) { return notify(CMD_JOBSTATUS, text); }
bool VLAVClientConnector::SendTotalFileCount(const std::string& text) { return notify(CMD_TOTALFILECOUNT, text); }
bool VLAVClientConnector::SendScanFileCount(const std::string& text) { return notify(CMD_SCANFILECOUNT, text); }
// The only request that uses the long timeout, for connecting as well as for reading.
std::string VLAVClientConnector::SystemInfo() { return query(CMD_SYSTEMINFO, m_longTimeout); }
bool VLAVClientConnector::DeleteReport(const std::string& text) { return notify(CMD_DELETEREPORT, text); }
bool VLAVClientConnector::ChangeHQS(const std::string& text) { return notify(CMD_CHANGEHQS, text); }
// Here the caller gets both results: the sent flag as return value and the reply in level, which
// is emptied first even if the connection fails.
bool VLAVClientConnector::SendLogLevel(const std::string& text, std::string& level)
{
    return exchange(CMD_LOGLEVEL, text, level);
}
std::string VLAVClientConnector::GetSigUpdateStatus() { return query(CMD_GETSIGUPDATESTATUS, m_timeout); }
std::string VLAVClientConnector::GetPGMUpdateStatus() { return query(CMD_GETPGMUPDATESTATUS, m_timeout); }
std::string VLAVClientConnector::GetHQSSigUpdateSetting() { return query(CMD_GETHQSSIGUPDATESETTING, m_timeout); }
bool VLAVClientConnector::SendStatus(const std::string& text) { return notify(CMD_STATUS, text); }
std::string VLAVClientConnector::GetModuleVersion() { return query(CMD_GETMODULEVERSION, m_timeout); }
std::string VLAVClientConnector::GetLogLevel() { return query(CMD_GETLOGLEVEL, m_timeout); }
bool VLAVClientConnector::PgmUpdate() { return trigger(CMD_PGMUPDATE); }
bool VLAVClientConnector::B2BPgmUpdateDone() { return trigger(CMD_B2BPGMUPDATEDONE); }
bool VLAVClientConnector::JobTaskList(const std::string& text) { return notify(CMD_JOBTASKLIST, text); }
bool VLAVClientConnector::ReportList(const std::string& text) { return notify(CMD_REPORTLIST, text); }
bool VLAVClientConnector::SetUninstallUrl(const std::string& text) { return notify(CMD_SETUNINSTALLURL, text); }
std::string VLAVClientConnector::GetUninstallUrl() { return query(CMD_GETUNINSTALLURL, m_timeout); }
std::string VLAVClientConnector::GetJobReport(const std::string& query) { return queryWith(CMD_GETJOBREPORT, query); }

} // namespace VELTRA
