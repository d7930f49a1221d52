#pragma once
// MessageWorker keeps the GUI (and the tray application) in step with the client daemon.
// A timer queues a refresh once a second; pages queue an action code when the user
// changes a setting or opens a view that needs fresh values. The worker's thread performs
// each action as command exchanges with the daemon, one connection per exchange.
//
// The shared value objects (client configuration, job lists, update settings and status,
// the two scan profiles) are written only in the thread the worker was created in (the
// GUI thread), which is also where the pages read and edit them, so they need no lock:
// the worker's thread does nothing but talk to the daemon and compare each answer with
// the last one of its kind; a changed answer goes to the GUI thread, where its parser
// applies it to the value objects and signal_configuration_received announces it. An
// answer the daemon gave before it had taken a page's send of the same settings is older
// than the page's copy and is not applied (SentSettings). In
// the same way the text a sending action sends is made from the value objects in the GUI
// thread, when the action is asked for. So the answer codes arrive in the GUI thread.
//
// A user's action is never dropped: the queue merges a repeated code into the waiting
// one and refuses only periodic refreshes when it is backed up (ActionQueue). Every
// exchange is bounded by a time-out, so a daemon that hangs delays the worker but never
// stops it.
#include "qtcommon/ActionQueue.h"
#include "qtcommon/JobSetting.h"
#include "qtcommon/JobSettingParser.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavclientintf/ScanProfileSettingParser.h"
#include "vlavclientintf/UpdateSetting.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavclientintf/UpdateStatusSetting.h"
#include "vlavclientintf/UpdateStatusSettingParser.h"
#include "vlavclientintf/VLAVClientConnector.h"

#include <QMetaType>
#include <QString>
#include <QThread>
#include <QTimer>

#include <Poco/Timespan.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// What tests change in a MessageWorker; the defaults are the product's.
struct MessageWorkerOptions {
    std::string socketPath;        // empty: the daemon's command socket
    int refreshIntervalMs = 1000;  // period of the refresh timer; 0: no timer
    // Bound of each send and of each whole reply of one exchange with the daemon.
    Poco::Timespan exchangeTimeout{10, 0};
};

class MessageWorker : public QThread {
    Q_OBJECT

public:
    // The codes pages and the tray send; the numbers are fixed.
    enum SettingActionType : int {
        SettingActionSendConfig = 1,          // CONFIG, then the configuration again
        SettingActionRefresh = 2,             // status, then configuration (the timer's)
        SettingActionGetTask = 4,             // the job lists
        SettingActionSendSigUpdateConfig = 5, // SIGUPDATESETTING
        SettingActionGetUpdateConfig = 6,     // update settings of both layers, program update
        SettingActionGetStatus = 7,           // GETSTATUS
        SettingActionGetSOAConfig = 8,        // both layers of the on-access profile
        SettingActionReloadSOAConfig = 9,     // the same work as 8
        SettingActionSendSOAConfig = 10,      // SOACONFIG
        SettingActionGetSODConfig = 11,       // the on-demand profile
        SettingActionSendSODConfig = 12,      // SODCONFIG
    };

    // What signal_configuration_received announces.
    enum SettingChangedType : int {
        SettingChangedConfig = 0,
        SettingChangedSigUpdateStatus = 1,
        SettingChangedPgmUpdateStatus = 2,
        SettingChangedTaskList = 3,
        SettingChangedStatus = 4,
        SettingChangedSOAConfig = 5,
        SettingChangedSODConfig = 6,
        SettingChangedSigUpdateSetting = 7,
        SettingChangedHQSSigUpdateSetting = 8,
        SettingChangedPgmUpdateSetting = 9,
    };

    using Options = MessageWorkerOptions;

    // Any value object may be empty: the answers that would fill it are then not parsed
    // and not announced (the GUI passes no program-update objects). Starts the timer and
    // the thread at once.
    MessageWorker(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<JobSetting> jobs,
                  std::shared_ptr<VELTRA::UpdateSetting> sigUpdateSetting,
                  std::shared_ptr<VELTRA::UpdateSetting> pgmUpdateSetting,
                  std::shared_ptr<VELTRA::UpdateStatusSetting> sigUpdateStatus,
                  std::shared_ptr<VELTRA::UpdateStatusSetting> pgmUpdateStatus,
                  std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile,
                  std::shared_ptr<VELTRA::ScanProfileSetting> soaProfile, QObject* parent = nullptr,
                  Options options = Options());
    // Stops and waits for the thread (at most the exchange in progress and what waits).
    ~MessageWorker() override;

    // Closes the queue (what waits is still performed) and stops the timer. GUI thread.
    void Stop();
    // While true, every action is followed by a fetch of the job lists.
    void UpdateJobList(bool on) { m_jobListFlag = on; }
    // Sends the client configuration, then asks for a signature update; in the calling
    // thread (the GUI thread), over a connection of its own.
    void update();
    // One signal_receiveReport per valid report of a report list (0x18-separated Base64
    // report texts); in the calling thread.
    void parse_reports(std::string text);

public slots:
    // Queues the action and returns at once. GUI thread.
    void slot_setting_changed(MessageWorker::SettingActionType action);

signals:
    void signal_configuration_received(MessageWorker::SettingChangedType changed);
    // An action (by the code of its work: 0, 3 and above 12 as 2, 9 as 8) was performed
    // and everything it brought in was applied; a merged request is performed once.
    void signal_action_performed(MessageWorker::SettingActionType action);
    void signal_receiveReport(QString report);

private slots:
    void slot_timer_timeout();

protected:
    void run() override;

private:
    // The last answer of each recorded command (worker thread only).
    enum Recorded { HQSConfig, Config, ModuleVersion, SigUpdateStatus, SigUpdateSetting, PgmUpdateSetting,
                    PgmUpdateStatus, Status, RecordedCount };

    // The text a sending action sends, from the value objects (GUI thread).
    std::string payloadOf(int code);
    // Performs an action; a send counts as taken by the daemon once sent (SentSettings).
    void perform(const ActionQueue::Action& action);

    // Exchanges (worker thread).
    void GetConfig();
    void GetStatus();
    void GetTask();
    void GetSOAConfig();
    void GetSODConfig();
    void GetHQSSigUpdateConfig();
    void GetSigUpdateConfig();
    void GetPgmUpdateConfig();
    void SendConfig(const std::string& text);
    void SendUpdateConfig(const std::string& text);
    void SendSOAConfig(const std::string& text);
    void SendSODConfig(const std::string& text);

    static constexpr int NoSentGroup = -1;
    // When an answer of a settings group pages send (a SentSettings::Group) was asked for:
    // the sends of that group the daemon had taken then.
    struct Asked {
        int group = NoSentGroup;
        unsigned taken = 0;
    };
    static Asked AskedNow(int sentGroup);
    // A non-empty answer that differs from the recorded one becomes the recorded one and
    // is applied in the GUI thread: `parse` there, and `changed` announced if it
    // accepted the answer. An answer older than a page's send of its group is not
    // applied (see SentSettings).
    void applyChanged(Recorded slot, std::string answer, std::function<bool(const std::string&)> parse,
                      SettingChangedType changed, Asked asked = {NoSentGroup, 0});
    // Runs `work` in the GUI thread, after what was handed over before.
    void inGuiThread(std::function<void()> work);

    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    VELTRA::ConfigSettingParser m_configParser;
    std::shared_ptr<JobSetting> m_jobs;
    JobSettingParser m_jobParser;
    std::shared_ptr<VELTRA::UpdateSetting> m_sigUpdateSetting;
    VELTRA::UpdateSettingParser m_sigUpdateSettingParser;
    std::shared_ptr<VELTRA::UpdateSetting> m_pgmUpdateSetting;
    VELTRA::UpdateSettingParser m_pgmUpdateSettingParser;
    std::shared_ptr<VELTRA::UpdateStatusSetting> m_sigUpdateStatus;
    VELTRA::UpdateStatusSettingParser m_sigUpdateStatusParser;
    std::shared_ptr<VELTRA::UpdateStatusSetting> m_pgmUpdateStatus;
    VELTRA::UpdateStatusSettingParser m_pgmUpdateStatusParser;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_sodProfile;
    VELTRA::ScanProfileSettingParser m_sodParser;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_soaProfile;
    VELTRA::ScanProfileSettingParser m_soaParser;
    QTimer m_timer;
    std::atomic<bool> m_jobListFlag{false};
    std::shared_ptr<ActionQueue> m_queue;
    std::string m_recorded[RecordedCount];
    // Per recorded answer: the sends of its group the daemon had taken when it was asked.
    unsigned m_recordedTaken[RecordedCount] = {};
    const Options m_options;
    VELTRA::VLAVClientConnector m_connector;
};

Q_DECLARE_METATYPE(MessageWorker::SettingActionType)
Q_DECLARE_METATYPE(MessageWorker::SettingChangedType)
