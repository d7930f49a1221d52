#pragma once
// The client daemon's driver of the program updater `vlupdater`. Runs are queued and
// executed one after the other on the handler's own thread (an active object): a full
// update in the background (PerformUpdate, only on macOS: elsewhere the system's package
// manager updates the product), or a check whose answer the caller waits for
// (IsUpdateAvailable). Each run builds the updater's command line from the
// signature-update settings' account, language and proxy, hands the credentials over in
// the environment (VELTRA::ChildCredentials, scrambled as stored), reads the JSON result
// on the last line of its output and records the outcome in the program-update status
// (CPUS: "Status" and "LastSuccessfulUpdateTimeStamp").
//
// A run is bounded: an updater that hangs past the time limit is ended with SIGTERM and
// recorded as giving no answer (-3), like one killed by a signal or ending with an exit
// status it does not use; it is never recorded as success. A check also ends when the
// daemon stops (its stop signal, or Stop): SIGTERM at once, SIGKILL when it has not ended
// within the stop's grace, recorded the same way; a full update under way goes on.
#include "vlavclientd/ISettingsManager.h"
#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/ChildProcess.h"

#include <Poco/ActiveDispatcher.h>
#include <Poco/ActiveMethod.h>
#include <Poco/Logger.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLUpdaterHandler : public Poco::ActiveDispatcher {
public:
    // The longest legitimate updater run: the updater's own package and the product's
    // packages downloaded over a slow line and installed, with the restarted copy.
    static constexpr long UpdaterTimeLimitSeconds = 3 * 60 * 60;
    static constexpr long UpdaterTerminateGraceSeconds = 120;
    static constexpr long UpdaterStopGraceSeconds = VELTRA::ChildProcess::StopGraceSeconds;
    // "Status" when the updater gave no usable answer.
    static constexpr int StatusNoAnswer = -3;
    static constexpr int StatusAvailable = 0;
    static constexpr int StatusUpToDate = 5713;
    // The updater's own exit statuses.
    static constexpr int ExitFailed = 70;
    static constexpr int ExitAlreadyRunning = 75;

    struct Options {
        Poco::Timespan timeLimit{UpdaterTimeLimitSeconds, 0};
        Poco::Timespan terminateGrace{UpdaterTerminateGraceSeconds, 0};
        // How long a check the daemon's stop ends may take before it is killed.
        Poco::Timespan stopGrace{UpdaterStopGraceSeconds, 0};
        // Whether full updates are this daemon's business (macOS only).
        bool fullUpdates;
        Options();
    };

    struct UpdaterResult {
        bool success = false;
        std::optional<bool> updateAvailable;      // "SoftwareUpdateAvailable"
        std::optional<std::int32_t> serverError;  // "UpdateServerError"
        bool ResultIsEmpty() const { return !updateAvailable && !serverError; }
    };

    // The updater's command line and the credentials handed over beside it.
    struct UpdaterCall {
        std::vector<std::string> arguments;
        VELTRA::ChildCredentials::Values credentials;
        bool valid = false;
    };

    VLUpdaterHandler();
    explicit VLUpdaterHandler(const Options& options);
    ~VLUpdaterHandler() override;

    void SetSettingsManager(std::shared_ptr<ISettingsManager> settings);
    // The daemon's stop signal: raised, it ends a check under way (empty: none).
    void SetStopSignal(std::shared_ptr<VELTRA::AbortSignal> stop);
    // Queues a full update and returns at once (macOS); elsewhere only logs.
    void PerformUpdate();
    // Queues a check-only run and waits for it (and the runs queued before it).
    bool IsUpdateAvailable();
    // One run, on the handler's thread; true when the updater ended with 0 and reported
    // a newer version.
    bool launchVLUpdater(const bool& checkOnly);
    UpdaterCall retrieveUpdateConfig(bool checkOnly);
    static UpdaterResult ParseVlUpdaterJson(const std::string& line, bool success);
    void updateSettingsDatabase(const UpdaterResult& result);
    // The daemon stops: queued runs are dropped, a running check is ended (a running full
    // update goes on), and no waiter stays blocked.
    void Stop();

    Poco::ActiveMethod<bool, bool, VLUpdaterHandler, Poco::ActiveStarter<Poco::ActiveDispatcher>> launch;

private:
    bool runUpdater(const std::string& path, bool checkOnly);
    // Stop was called or the stop signal is raised.
    bool stopping() const;
    void recordNoAnswer();
    void writeTimeStamp(VELTRA::ISettings& status);

    Options m_options;
    std::shared_ptr<ISettingsManager> m_settings;
    VELTRA::ChildProcess m_updater;
    std::shared_ptr<VELTRA::AbortSignal> m_stop;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_checkRunning{false};
    Poco::Logger& m_logger;
};
