#pragma once
// Keeps the enabling condition "ScanServerAvailable": asks the scan server for its
// engine information once a minute while it answers, once a second while it does not,
// and turns the condition false only after ten failed checks in a row (a restarting
// scan server does not switch protection off). When the scan server answers again after
// a failure, the daemon's scan time-out is first put into the on-access profile.
#include "vlesclientd/AVScan/StopSignal.h"

#include <Poco/Activity.h>
#include <Poco/Event.h>

#include <cstdint>
#include <memory>

namespace Veltra {
namespace AVScan {

class ScanServerAvailability {
public:
    static const char* const ConditionName; // "ScanServerAvailable"
    static constexpr long AvailablePauseMilliseconds = 60000;
    static constexpr long UnavailablePauseMilliseconds = 1000;
    // Failed checks tolerated before the condition turns false.
    static constexpr unsigned ToleratedFailures = 10;

    explicit ScanServerAvailability(long availablePauseMilliseconds = AvailablePauseMilliseconds,
                                    long unavailablePauseMilliseconds = UnavailablePauseMilliseconds,
                                    unsigned toleratedFailures = ToleratedFailures);
    ~ScanServerAvailability();
    ScanServerAvailability(const ScanServerAvailability&) = delete;
    ScanServerAvailability& operator=(const ScanServerAvailability&) = delete;

    // Starts the checks unless they run.
    void Setup();
    // Ends the checks, a request in progress at once; returns once the running check has
    // finished.
    void TearDown();
    // "SOA#set:common.ScanTimeoutSeconds=" and the authorisation time-out in whole seconds.
    void SetScanProfile();
    void CheckScanServer();

private:
    Poco::Activity<ScanServerAvailability> m_activity;
    Poco::Event m_wakeUp; // auto-reset
    std::unique_ptr<StopSignal> m_stopSignal; // made anew by each Setup
    long m_availablePause;
    long m_unavailablePause;
    unsigned m_toleratedFailures;
};

} // namespace AVScan
} // namespace Veltra
