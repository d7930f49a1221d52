#pragma once
// VLAVClientConnector: the one client of the client daemon's command socket. Every
// operation opens a fresh connection to the socket path, sends one message (the command
// word immediately followed by the payload, if any), reads the one reply where the
// command has one, and closes the connection before it returns. Payloads and replies
// pass unchanged: callers encode and decode them (Base64 of a settings text for the
// settings commands).
//
// Every send and receive has a time-out, so a daemon that hangs never hangs its client:
// `timeout` for every command, `longTimeout` for SYSTEMINFO, which waits while the
// daemon gathers the machine's facts. A notification whose message could not be sent
// reports false.
//
// One connector is used by one thread at a time; threads use connectors of their own.
#include "vlsocket/Socket.h"

#include <Poco/Timespan.h>

#include <string>

namespace VELTRA {

class VLAVClientConnector : public Socket {
public:
    // Time-out of every send and receive of one command.
    static const Poco::Timespan DefaultTimeout;
    // Time-out of the SYSTEMINFO reply, which the daemon gathers first.
    static const Poco::Timespan SystemInfoTimeout;

    // An empty path means the daemon's command socket (AVClientSocketPath()).
    explicit VLAVClientConnector(const std::string& path, Poco::Timespan timeout = DefaultTimeout,
                                 Poco::Timespan longTimeout = SystemInfoTimeout);
    ~VLAVClientConnector() override;

    const std::string& Path() const { return m_path; }

    std::string GetConfig();
    std::string GetSOAConfig();
    std::string GetSODConfig();
    std::string GetReport(const std::string& query);
    std::string GetTask();
    std::string GetSigUpdateSetting();
    std::string GetPgmUpdateSetting();
    std::string GetHQSConfig();
    std::string GetHQSSOAConfig();
    std::string GetHQSTask();
    bool SendConfig(const std::string& text);
    std::string SyncConfig(const std::string& text);
    bool SendHQSConfig(const std::string& text);
    bool SendHQSSOAConfig(const std::string& text);
    bool Report(const std::string& text);
    bool FullReport(const std::string& text);
    bool SendHQSSigUpdateConfig(const std::string& text);
    bool SendHQSSigUpdateStatus(const std::string& text);
    // Returns once the daemon has ended the connection, which it does when it has stored
    // the settings: what is asked for afterwards reflects them.
    bool SendSigUpdateConfig(const std::string& text);
    bool SendPgmUpdateConfig(const std::string& text);
    // True only when the daemon confirms with exactly "OK".
    bool SendSOAConfig(const std::string& text);
    bool SendSODConfig(const std::string& text);
    std::string GetStatus();
    bool SigUpdate();
    bool SigUpdateHQS();
    bool JobTask(const std::string& text);
    // The start and the end of a scan run return when the daemon has handled them: it ends
    // the connection only then. It handles connections side by side, so a run that ends at
    // once would otherwise have its end stored before its start, which then replaces the
    // ended run's index row with a running one.
    bool JobStart(const std::string& text);
    bool JobDone(const std::string& text);
    bool JobStatus(const std::string& text);
    bool SendTotalFileCount(const std::string& text);
    bool SendScanFileCount(const std::string& text);
    std::string SystemInfo();
    bool DeleteReport(const std::string& text);
    bool ChangeHQS(const std::string& text);
    // The daemon answers a new level with the name of the level it now has, and with
    // nothing when it refuses the change (a peer other than root, a name it does not
    // know). False when nothing could be sent; `level` gets the answer.
    bool SendLogLevel(const std::string& text, std::string& level);
    std::string GetSigUpdateStatus();
    std::string GetPGMUpdateStatus();
    std::string GetHQSSigUpdateSetting();
    bool SendStatus(const std::string& text);
    std::string GetModuleVersion();
    std::string GetLogLevel();
    bool PgmUpdate();
    bool B2BPgmUpdateDone();
    bool JobTaskList(const std::string& text);
    bool ReportList(const std::string& text);
    bool SetUninstallUrl(const std::string& text);
    std::string GetUninstallUrl();
    std::string GetJobReport(const std::string& query);

private:
    bool open(const Poco::Timespan& timeout);
    // Query without payload: the reply, empty when there is none.
    std::string query(int command, const Poco::Timespan& timeout);
    // Query with payload: nothing is sent for an empty payload. True when it was sent;
    // `reply` gets the reply, empty when there is none.
    bool exchange(int command, const std::string& payload, std::string& reply);
    // The same, the reply only.
    std::string queryWith(int command, const std::string& payload);
    // Notification with payload: true when the message was sent.
    bool notify(int command, const std::string& payload);
    // As notify, and waits (within the time-out) until the daemon has ended the connection.
    bool handled(int command, const std::string& payload);
    // Notification the daemon confirms with "OK".
    bool confirm(int command, const std::string& payload);
    // Trigger without payload: true when the word was sent.
    bool trigger(int command);

    const std::string m_path;
    const Poco::Timespan m_timeout;
    const Poco::Timespan m_longTimeout;
};

} // namespace VELTRA
