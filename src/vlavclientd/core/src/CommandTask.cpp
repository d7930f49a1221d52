/*
 * Carries out one client command on its connection. runTask asks the socket for the peer's uid,
 * finds the command's handler in a fixed table and calls it only if admitted lets the peer
 * through. admitted knows only the command, so checks that depend on the payload, such as who owns
 * a job, are left to the handlers. These work on the socket and payload members, which runTask
 * releases at the end, so a task object serves one run.
 */
#include "vlavclientd/CommandTask.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlsocket/SocketAuthenticator.h"

#include <Poco/Format.h>

#include <regex>

using namespace VELTRA;

// A command without an entry here is logged as an error and gets no reply. A new command that not
// everyone may send also needs a case in ClientCommandAccess::RuleOf, whose default is
// Rule::Anyone.
const std::map<VLAVCLIENTCOMMAND_ENUM, CommandTask::Handler> CommandTask::_functionCmdMap{
    {CMD_GETCONFIG, &CommandTask::processGetConfig},
    {CMD_GETSOACONFIG, &CommandTask::processGetSOAConfig},
    {CMD_GETSODCONFIG, &CommandTask::processGetSODConfig},
    {CMD_GETSIGUPDATESETTING, &CommandTask::processGetSigUpdateSetting},
    {CMD_GETPGMUPDATESETTING, &CommandTask::processGetPGMUpdateSetting},
    {CMD_GETHQSCONFIG, &CommandTask::processGetHQSConfig},
    {CMD_GETHQSSOACONFIG, &CommandTask::processGetHQSSOAConfig},
    {CMD_CONFIG, &CommandTask::processSetConfig},
    {CMD_HQSCONFIG, &CommandTask::processSetHQSConfig},
    {CMD_HQSSOACONFIG, &CommandTask::processSetHQSSOAConfig},
    {CMD_HQSSIGUPDATESETTING, &CommandTask::processSetHQSSigUpdateSetting},
    {CMD_HQSSIGUPDATESTATUS, &CommandTask::processSetHQSSigUpdateStatus},
    {CMD_SIGUPDATESETTING, &CommandTask::processSetSigUpdateSetting},
    {CMD_PGMUPDATESETTING, &CommandTask::processSetPGMUpdateSetting},
    {CMD_SOACONFIG, &CommandTask::processSetSOAConfig},
    {CMD_SODCONFIG, &CommandTask::processSetSODConfig},
    {CMD_GETSTATUS, &CommandTask::processGetStatus},
    {CMD_CHANGEHQS, &CommandTask::processChangeHQS},
    {CMD_LOGLEVEL, &CommandTask::processChangeLogLevel},
    {CMD_GETSIGUPDATESTATUS, &CommandTask::processGetSigUpdateStatus},
    {CMD_GETPGMUPDATESTATUS, &CommandTask::processGetPGMUpdateStatus},
    {CMD_GETHQSSIGUPDATESETTING, &CommandTask::processGetHQSSigUpdateSetting},
    {CMD_STATUS, &CommandTask::processSetStatus},
    {CMD_GETMODULEVERSION, &CommandTask::processGetModuleVersion},
    {CMD_GETLOGLEVEL, &CommandTask::processGetLogLevel},
    {CMD_GETTASK, &CommandTask::processGetTask},
    {CMD_GETHQSTASK, &CommandTask::processGetHQSTask},
    {CMD_JOBTASK, &CommandTask::processSetJobTask},
    {CMD_JOBTASKLIST, &CommandTask::processSetJobTaskList},
    {CMD_JOBSTART, &CommandTask::processSetJobStart},
    {CMD_JOBDONE, &CommandTask::processSetJobDone},
    {CMD_JOBSTATUS, &CommandTask::processSetJobStatus},
    {CMD_TOTALFILECOUNT, &CommandTask::processFileCount},
    {CMD_SCANFILECOUNT, &CommandTask::processScanFileCount},
    {CMD_REPORT, &CommandTask::processReport},
    {CMD_REPORTLIST, &CommandTask::processReportList},
    {CMD_FULLREPORT, &CommandTask::processFullReport},
    {CMD_GETREPORT, &CommandTask::processGetReport},
    {CMD_GETJOBREPORT, &CommandTask::processGetJobReport},
    {CMD_DELETEREPORT, &CommandTask::processDeleteReport},
    {CMD_SIGUPDATE, &CommandTask::processSigUpdate},
    {CMD_SIGUPDATEHQS, &CommandTask::processSigUpdateHQS},
    {CMD_PGMUPDATE, &CommandTask::processPgmUpdate},
    {CMD_B2BPGMUPDATEDONE, &CommandTask::processB2BPgmUpdateDone},
    {CMD_SYSTEMINFO, &CommandTask::processSystemInfo},
    {CMD_SETUNINSTALLURL, &CommandTask::processSetUninstallUrl},
    {CMD_GETUNINSTALLURL, &CommandTask::processGetUninstallUrl},
    {CMD_RESERVED47, &CommandTask::processReserved},
    {CMD_RESERVED48, &CommandTask::processReserved},
};

// Without a host there are no settings either, and admitted then refuses the setting and update
// commands of users other than root.
CommandTask::CommandTask(std::shared_ptr<Socket> socket, std::string payload, VLAVCLIENTCOMMAND_ENUM command,
                         IHost* host, std::shared_ptr<void> hold)
    : Poco::Task("SocketParserThread"),
      m_socket(std::move(socket)),
      m_payload(std::move(payload)),
      m_command(command),
      m_settings(host ? host->get_settings_manager() : nullptr),
      m_host(host),
      m_hold(std::move(hold)),
      m_logger(Poco::Logger::get("AVClient.Core.CommandTask"))
{
}

CommandTask::~CommandTask() = default;

void CommandTask::runTask()
{
    if (!m_socket)
        return;
    try {
        m_peerUid = SocketAuthenticator::UserId(m_socket);
    } catch (const Poco::Exception&) {
        // The request still goes on: a command open to anyone needs no uid, while takeJob refuses
        // a peer other than root without one.
        m_peerUid.reset();
    }
    auto it = _functionCmdMap.find(m_command);
    if (it == _functionCmdMap.end()) {
        m_logger.error(Poco::format("Can not parse the command enum %d", static_cast<int>(m_command)));
    } else if (admitted()) {
        // A handler that throws (a payload that is no JSON object, say) ends its command
        // without a reply; the reason is logged here.
        try {
            // Poco::Exception derives from std::exception, so its catch has to come first for
            // displayText to reach the log.
            it->second(this);
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("command %d failed: %s", static_cast<int>(m_command),
                                        LogText::Clip(e.displayText())));
        } catch (const std::exception& e) {
            m_logger.error(Poco::format("command %d failed: %s", static_cast<int>(m_command),
                                        LogText::Clip(e.what())));
        }
    }
    // The connection ends with the request, not whenever the task object goes away; so
    // does the request's place among its user's.
    m_socket.reset();
    // Clearing keeps the capacity, so shrink_to_fit asks for the memory back. The hold goes last:
    // the payload is given up before the request's place is free for another.
    m_payload.clear();
    m_payload.shrink_to_fit();
    m_hold.reset();
}

// Root passes before the settings are looked at. UserConfig, UserJob and Anyone pass here too:
// whether a user may scan or use the quarantine, for example, depends on the job's type, which
// takeJob reads from the payload.
bool CommandTask::admitted()
{
    if (peerIsRoot())
        return true;
    const auto rule = ClientCommandAccess::RuleOf(m_command);
    bool allowed = true;
    if (rule == ClientCommandAccess::Rule::RootOnly)
        allowed = false;
    else if (rule == ClientCommandAccess::Rule::UserSetting)
        allowed = m_settings && ClientCommandAccess::UserPermission(*m_settings, ClientCommandAccess::AllowUserSetting);
    else if (rule == ClientCommandAccess::Rule::UserUpdate)
        allowed = m_settings && ClientCommandAccess::UserPermission(*m_settings, ClientCommandAccess::AllowUserUpdate);
    if (!allowed) {
        const std::string word = CommandWord(m_command);
        m_logger.warning(Poco::format("command %s refused for user %s", word.substr(0, word.size() - 1),
                                      m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown")));
    }
    return allowed;
}

// Returns the stored update account name in a form with file name separators replaced. The result
// is empty for a business client, without update settings, when no name comes out of decryption or
// when the replacement throws, so callers must be ready for an empty name.
std::string CommandTask::UserCredentialName()
{
    if (Veltra::ProgramInfo::IsBusinessClient()) {
        m_logger.information("Business client detected");
        return {};
    }
    auto update = m_settings ? m_settings->Setting(GroupId::CSUP) : nullptr;
    if (!update)
        return {};
    const std::string name = UglyCryptor::Decrypt(update->getString(AccountSettingKeys.at(0), ""));
    if (name.empty()) {
        m_logger.error("username for update is not available");
        return {};
    }
    std::string result;
    try {
        // Built on the first call and then shared; if building it throws, the catch below returns
        // an empty name and the next call tries again.
        static const std::regex unsafe(R"([<>:"/\\|?*])");
        // Characters are replaced one for one: "a/b:c" becomes "a_b_c". Different names can
        // therefore give the same result, as "a/b" and "a:b" do.
        result = std::regex_replace(name, unsafe, "_");
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("failed to sanitize user name due to Exception: %s", std::string(e.what())));
        return {};
    }
    if (result.empty())
        m_logger.error("Username is empty after sanitization");
    return result;
}
