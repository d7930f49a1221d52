#pragma once
// The client daemon's controller of on-access protection. It keeps one connection to the
// on-access back end; after every connection it pushes the exclusions, the monitor
// settings and its own process id; it receives the back end's messages (state changes,
// detections, shutdown), records the state under "Status" of the local client
// configuration and hands detections to the report sender; it reconnects after failures
// (a pause, then one attempt every reconnect pause), switches on-access scanning on and
// off, keeps the scan server's profile "SOA" in line with the on-access settings, runs
// the timed disables and has the back end clear its cache when new signatures arrive.
//
// Threads that enter it: the module thread (run, the reconnect waits), the
// connection-push activity, the daemon's command threads (settings changes, Enabled), the
// mount-point watcher (SetExcludePaths), the re-enable timer and the signature-update
// worker (the SignaturesUpdated notification).
#include "boottime/BootTimeSource.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/PeerCallLimits.h"
#include "vlavclientd/SignaturesUpdated.h"
#include "vlavclientd/onaccess/BootTimeHelper.h"
#include "vlavclientd/onaccess/ControlInterface.h"
#include "vlavclientd/onaccess/OneShotTimer.h"
#include "vlavclientd/onaccess/SOAReportSender.h"
#include "vlavclientintf/SettingValueEnums.h"

#include <Poco/Activity.h>
#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace VELTRA::RealTimeProtection {

class MessageHandler : public Poco::Runnable {
public:
    // Origin of an exclusion set; the back end gets the union of all sources.
    enum ExcludePathSource : int {
        SystemFolders = 0, // the built-in system folders
        ScanProfile = 1,   // "ExcludePaths" of the effective on-access scan profile
        TimeMachine = 4,   // the Time Machine destination mount points
    };

    // Intervals, places and collaborators; the defaults are the daemon's.
    struct Options {
        long firstReconnectPauseMilliseconds = 1000;
        long reconnectPauseMilliseconds = 10000;
        int receiveTimeoutSeconds = 600;
        // Empty: "/etc/veltra/avclient.properties" below the installation root.
        std::string configPath;
        // Empty: the socket of the default scan profile.
        std::string scanServerSocketPath;
        // Bound of each exchange with the scan server (the on-access profile's set-up),
        // and the stop signal that ends one in progress (empty: none).
        Poco::Timespan scanServerTimeout{PeerCallLimits::CheckSeconds, 0};
        std::shared_ptr<AbortSignal> stop;
        // Empty: the platform's boot-time source.
        std::shared_ptr<IBootTimeSource> bootTime;
        // Empty: the framework's timer.
        std::unique_ptr<OneShotTimer> reenableTimer;
    };

    static const std::set<std::string>& DefaultExcludeFolders();

    MessageHandler(std::unique_ptr<SOAReportSender> reportSender, std::shared_ptr<ISettingsManager> settings,
                   std::unique_ptr<ControlInterface> backend);
    MessageHandler(std::unique_ptr<SOAReportSender> reportSender, std::shared_ptr<ISettingsManager> settings,
                   std::unique_ptr<ControlInterface> backend, Options options);
    ~MessageHandler() override;
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // The receive loop; runs once per handler.
    void run() override;
    // Stops the loop, a reconnect wait, the re-enable timer and the report sender.
    void Cancel();
    // Switches on-access scanning; true when the back end then reports the wanted state.
    bool Enabled(bool enable);
    void HandleSignatureVersionChangedNotification(const Poco::AutoPtr<SignaturesUpdated>& notification);

    // Settings, exclusions and the scan-server profile.
    std::shared_ptr<ISettings> GlobalSettings();
    std::shared_ptr<ISettings> ScanOnAccessSettings();
    void SendSettingsToBackend();
    bool SetExcludePaths(ExcludePathSource source, const std::set<std::string>& paths);
    std::set<std::string> ExcludePaths(ExcludePathSource source);
    std::set<std::string> ExcludePaths();
    static std::set<std::string> SplitExcludePaths(const std::string& text);
    static std::set<std::string> ExcludePathsSafetyCheck(const std::set<std::string>& paths);
    bool SetKernelExcludePaths();
    bool SetSoaProfileOnScanServer();

    // Timed disable.
    void CheckTimedDisable(DisableTypeEnum type, unsigned minutes, const std::string& reactiveTimeStamp);
    void ReenableTimerCallback();

    // How many connection pushes have run to their end (for callers that wait for one).
    unsigned ConnectionPushes() const { return m_connectionPushes; }

private:
    // Disarms a re-enable still pending from a disable for minutes and forgets it.
    void StopPendingReenable();
    void TryReconnect();
    // Waits up to `milliseconds` unless Cancel wakes it; false when cancelled.
    bool Pause(long milliseconds);
    void ReceiveBackendMessage(int timeoutSeconds);
    void InitialSetting();
    void StopConnectionPush();
    void SendOurPid();
    void ClearOurPid();
    ScanOnAccessStatus RetrieveSoaStatus();
    // Records the back end's state under "Status" of the local client configuration.
    ScanOnAccessStatus RecordSoaStatus();
    std::shared_ptr<ISettings> Group(unsigned int id);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_ran{false};
    // Set by Cancel: ends every reconnect pause at once.
    Poco::Event m_wake{Poco::Event::EVENT_MANUALRESET};

    // Re-enable timer and the timed disable it carries out. The control lock orders the
    // arming and stopping of the timer; the state lock guards the remembered values and
    // is never held while the timer is stopped, so the callback can always finish.
    std::unique_ptr<OneShotTimer> m_reenableTimer;
    std::mutex m_timerControlLock;
    std::mutex m_timedStateLock;
    unsigned m_disableMinutes = 0;
    std::string m_reactiveTimeStamp;

    Poco::Activity<MessageHandler> m_connectionPush;
    Poco::Event m_connectionEvent{Poco::Event::EVENT_AUTORESET};
    std::atomic<unsigned> m_connectionPushes{0};

    // Exclusions: the sets by source under the exclusion lock; the send lock keeps the
    // union computed and sent by one thread at a time, so the latest union arrives last.
    const std::set<std::string> m_defaultExclusions;
    Poco::FastMutex m_exclusionLock;
    std::map<ExcludePathSource, std::set<std::string>> m_exclusions;
    std::mutex m_exclusionSendLock;
    std::mutex m_profileLock;
    // Set by every new connection: a back end that restarted has forgotten the
    // exclusions, so the next exclusion change sends the union even when it is unchanged.
    std::atomic<bool> m_resendExclusions{false};

    // One settings push at a time, each reading the settings under it: a push that read
    // older settings (the connection push) cannot send its switch after a newer one's.
    std::mutex m_settingsSendLock;

    // Orders the recordings of the back end's state (RecordSoaStatus).
    std::mutex m_statusRecordLock;

    std::unique_ptr<SOAReportSender> m_reportSender;
    Poco::Thread m_senderThread;
    std::shared_ptr<ISettingsManager> m_settings;
    std::unique_ptr<ControlInterface> m_backend;
    std::unique_ptr<BootTimeHelper> m_bootTimeHelper;

    const long m_firstReconnectPause;
    const long m_reconnectPause;
    const int m_receiveTimeoutSeconds;
    const std::string m_scanServerSocketPath;
    const Poco::Timespan m_scanServerTimeout;
    const std::shared_ptr<AbortSignal> m_stop;
    Poco::Logger& m_logger;
};

} // namespace VELTRA::RealTimeProtection
