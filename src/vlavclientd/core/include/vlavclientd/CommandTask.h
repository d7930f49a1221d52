#pragma once
// One request of the command socket, run on the dispatcher's pool: looks the command up
// in the command table and runs its handler, which sends at most one reply on the
// request's connection. A failure is logged and the connection closes without a reply.
#include "vlavclientd/ClientCommandAccess.h"
#include "vlavclientd/IHost.h"
#include "vlavclientd/IScanModule.h"
#include "vlavclientd/IUpdateModule.h"
#include "vlavclientd/JobOwnership.h"
#include "vlavclientd/UserRowAccount.h"
#include "vlavclientdb/ScanReportIndex.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientintf/CommandWords.h"
#include "vlsocket/Socket.h"

#include <Poco/Logger.h>
#include <Poco/Task.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class CommandTask : public Poco::Task {
public:
    using Handler = std::function<void(CommandTask*)>;

    // Most reports one GETREPORT reply carries; each but the last is followed by 0x18.
    static constexpr int MaxReportsPerReply = 51;
    // Most jobs a user other than root holds at once: his local scan jobs (jobs he deleted
    // count until the scan module has removed them) and his file actions until each has
    // run; the key of the daemon's configuration file may set another number. A job, or a
    // list of jobs, that would bring him beyond it is refused whole and logged.
    static constexpr int MaxLocalJobsPerUser = 100;
    static constexpr const char* MaxLocalJobsPerUserKey = "MaxLocalJobsPerUser";

    // `hold` is kept until the command has run (the request counts against its user until
    // then, see RequestReader).
    CommandTask(std::shared_ptr<VELTRA::Socket> socket, std::string payload, VELTRA::VLAVCLIENTCOMMAND_ENUM command,
                IHost* host, std::shared_ptr<void> hold = {});
    ~CommandTask() override;

    void runTask() override;

    // The update account's user name made fit for file names; empty when unavailable.
    std::string UserCredentialName();

    // Settings and status commands.
    void processGetConfig();
    void processGetSOAConfig();
    void processGetSODConfig();
    void processGetSigUpdateSetting();
    void processGetPGMUpdateSetting();
    void processGetHQSConfig();
    void processGetHQSSOAConfig();
    void processSetConfig();
    void processSetHQSConfig();
    void processSetHQSSOAConfig();
    void processSetHQSSigUpdateSetting();
    void processSetHQSSigUpdateStatus();
    void processSetSigUpdateSetting();
    void processSetPGMUpdateSetting();
    void processSetSOAConfig();
    void processSetSODConfig();
    void processGetStatus();
    void processChangeHQS();
    void processChangeLogLevel();
    void processGetSigUpdateStatus();
    void processGetPGMUpdateStatus();
    void processGetHQSSigUpdateSetting();
    void processSetStatus();
    void processGetModuleVersion();
    void processGetLogLevel();

    // Job and progress commands.
    void processGetTask();
    void processGetHQSTask();
    void processSetJobTask();
    void processSetJobTaskList();
    void processSetJobStart();
    void processSetJobDone();
    void processSetJobStatus();
    void processFileCount();
    void processScanFileCount();

    // Report commands.
    void processReport();
    void processReportList();
    void processFullReport();
    void processGetReport();
    void processGetJobReport();
    void processDeleteReport();

    // Update and system commands.
    void processSigUpdate();
    void processSigUpdateHQS();
    void processPgmUpdate();
    void processB2BPgmUpdateDone();
    void processSystemInfo();
    void processSetUninstallUrl();
    void processGetUninstallUrl();
    // The two words kept free: logged, nothing else.
    void processReserved();
    // The report of one report line, taken in by the report module (parsed, its file
    // action carried out); empty when the line gives none or no report module runs.
    std::shared_ptr<VELTRA::ISettings> fromReportStr(const std::string& line);

    static const std::map<VELTRA::VLAVCLIENTCOMMAND_ENUM, Handler> _functionCmdMap;

    // The peer's user id; empty when it could not be read (then treated as a user).
    std::optional<uid_t> PeerUserId() const { return m_peerUid; }

private:
    // The group's Base64 text as this peer may see it; empty when there is none.
    std::string groupText(unsigned int group);
    // A Base64 management-server configuration without the server's address, given the
    // address hqs.cfg names (the text unchanged otherwise).
    std::string withServerAddress(const std::string& base64Text);
    // Replaces the passwords of the payload that mean "unchanged" by the group's own,
    // after a payload of a peer other than root is taken into the installation's
    // credential key (PasswordView::FromUser, once per request).
    void keepUnchangedPasswords(unsigned int group);
    // Replies the group's Base64 text. `emptyMessage` may be null (nothing logged).
    void replyGroup(unsigned int group, const char* emptyMessage, const std::string& sendFailure);
    // Parses the payload into the group and notifies the modules in order. Returns the
    // stored group or an empty pointer. A group that `protectsMachine` is taken from a
    // user who may not change the machine's protection only as it is stored.
    std::shared_ptr<VELTRA::ISettings> storeGroup(unsigned int group, const char* emptyMessage,
                                                  const std::string& parseFailure,
                                                  std::initializer_list<unsigned int> notify,
                                                  bool protectsMachine = false);
    // Root, or an administrator (Administrators); asked once per request.
    bool mayChangeProtection();
    // Logs the refusal of a change of the machine's protection.
    void refuseProtectedChange(const std::vector<std::string>& keys);
    void notify(unsigned int module);
    // True when the peer may run the command; logs a refusal otherwise.
    bool admitted();
    bool peerIsRoot() const { return m_peerUid && *m_peerUid == 0; }
    // Hands out up to MaxReportsPerReply reports of a user's queue in one reply; a reply
    // that cannot be sent puts its reports back in front of the queue.
    void replyReportQueue(ReportQueue_t& queue);
    // One line of REPORT or REPORTLIST taken in, when this peer may store its report
    // (see CommandTaskReports.cpp); `refused` tells a refusal (logged) from a line that
    // gives no report.
    std::shared_ptr<VELTRA::ISettings> takeReportLine(const std::string& line, bool& refused);
    void refuseReport(const std::string& id);
    // GETREPORT and GETJOBREPORT: the queue of the user the payload names, which a user
    // other than root may only name himself.
    void replyUserQueue(ReportQueue_t* (ISettingsManager::*queueOf)(int));

    // The scan module; empty when the host has none.
    std::shared_ptr<IScanModule> scanModule();
    // The jobs of JOBTASK (one) or JOBTASKLIST: a user other than root has them all taken
    // or, when they would bring him beyond his bound of jobs, none; the file actions
    // among them are queued together. For a user, the caller holds the job intake's lock.
    void takeJobs(const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs);
    // Whether the jobs keep this user within his bound (MaxLocalJobsPerUser) of jobs held
    // at once, scan jobs and file actions alike; logs the refusal when not.
    bool withinJobBound(IScanModule& scan, const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs);
    // Files one job; true for a file action that may be queued (the caller queues it).
    bool takeJob(const std::shared_ptr<IScanModule>& scan, const std::shared_ptr<VELTRA::ISettings>& job);
    // Whether this user (not root) may make one more id his now (ClaimRate); the first
    // refusal of a request is logged.
    bool mayClaimNewId(const std::string& id);
    // Whether the user owns the id or, for a fresh on-demand scan id, makes it his.
    bool ownsOrClaimsScan(JobOwnership& owners, const std::string& id);
    // Whether this peer may change the stored job: root any job; another user only a
    // local job of his own (never one of the management server's list).
    bool mayChangeJob(IScanModule& scan, const std::shared_ptr<VELTRA::ISettings>& job);
    // Whether this peer may store something under a job id (progress, reports, index
    // rows): root any; a user only an id he owns (JobOwnership). With `claim`, a fresh
    // on-demand scan id of the front ends' form becomes his.
    bool mayReportOn(const std::shared_ptr<IScanModule>& scan, const std::string& id, bool claim = false);
    // The rows a user other than root adds to the report database (UserRowAccount): the
    // user a row under `id` counts against (the peer; for root, the user of a local job of
    // his that root's own scan reports on), whether he may add some now (a refusal is
    // logged), and what he added taken from his allowance.
    std::optional<uid_t> rowUser(const std::string& id);
    bool admitRows(uid_t uid);
    void chargeRows(uid_t uid, long long rows, long long bytes);
    // The bounds of the daemon's configuration file, read once per request.
    const UserRowAccount::Limits& rowLimits();
    // The outcome of a user's file action (FULLREPORT) put under an id of his.
    void storeUnderUsersId(VELTRA::ISettings& report);
    // Why a user's job is refused for a text past its bound (PeerTextBounds): each path of
    // a scan's "JobFolders", a file action's path and quarantine entry, and a file
    // action's whole text; empty when none is.
    static std::string pastTextBounds(VELTRA::ISettings& job, bool scan);
    // Whether a row of the report index (JOBSTART, the whole row of a failed run's JOBDONE)
    // may be written: for a peer other than root each path of its scope within its bound,
    // and room for it in its user's allowance (a refusal is logged); and its charge.
    bool admitIndexRow(const std::string& id, const std::string& scope);
    void chargeIndexRow(const VELTRA::SqliteReportIndex::ScanReportIndex& row);
    // A report of a user's (his report line, his file action's outcome) with its texts cut
    // to their bounds (PeerTextBounds).
    static void boundReport(VELTRA::ISettings& report);
    // The update module of a type id viewed as one; `present` tells whether the host has
    // a module of that id at all.
    std::shared_ptr<IUpdateModule> updateModule(unsigned int id, bool& present);
    // Logs the refusal of a job word for this peer.
    void refuseJob(const std::string& id, const std::string& why);
    // The most local jobs a user other than root may hold.
    int maxLocalJobsPerUser() const;
    // A number of the daemon's configuration file (not negative), else `fallback`.
    int configuredNumber(const char* key, int fallback) const;

    std::shared_ptr<VELTRA::Socket> m_socket;
    std::string m_payload;
    VELTRA::VLAVCLIENTCOMMAND_ENUM m_command;
    std::shared_ptr<ISettingsManager> m_settings;
    IHost* m_host;
    std::optional<uid_t> m_peerUid;
    std::optional<bool> m_mayChangeProtection;
    bool m_payloadRescrambled = false;
    bool m_claimRefusalLogged = false;
    std::optional<UserRowAccount::Limits> m_rowLimits;
    std::shared_ptr<void> m_hold;
    Poco::Logger& m_logger;
};
