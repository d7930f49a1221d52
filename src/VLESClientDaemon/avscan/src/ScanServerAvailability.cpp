/*
 * Asks the scan server for its core info again and again on a background activity, and sets an
 * enabling condition by whether the answer contains "Version". The pause after each check depends
 * on its outcome. Setup makes a fresh stop signal and starts the loop; TearDown ends both a check
 * in progress and a pause, then waits for the loop to finish.
 */
#include "vlesclientd/AVScan/ScanServerAvailability.h"

#include "vlesclientd/AVScan/Scan.h"
#include "vlesclientd/AVScan/Settings.h"
#include "vlesclientd/EnablingConditions.h"

#include <Poco/NumberFormatter.h>

namespace Veltra {
namespace AVScan {

const char* const ScanServerAvailability::ConditionName = "ScanServerAvailable";

ScanServerAvailability::ScanServerAvailability(long availablePauseMilliseconds, long unavailablePauseMilliseconds,
                                               unsigned toleratedFailures)
    : m_activity(this, &ScanServerAvailability::CheckScanServer)
    , m_availablePause(availablePauseMilliseconds)
    , m_unavailablePause(unavailablePauseMilliseconds)
    , m_toleratedFailures(toleratedFailures)
{
}

ScanServerAvailability::~ScanServerAvailability()
{
    TearDown();
}

void ScanServerAvailability::Setup()
{
    if (m_activity.isRunning())
        return;
    // A signal raised by an earlier tear-down stays raised.
    m_stopSignal = std::make_unique<StopSignal>();
    m_activity.start();
}

void ScanServerAvailability::TearDown()
{
    if (!m_activity.isRunning())
        return;
    // The stop comes before the wake-up: a loop woken first could find itself not stopped and go
    // into another check and pause.
    m_activity.stop();
    // A check the scan server holds ends now, not at its time-out.
    m_stopSignal->Raise();
    m_wakeUp.set();
    m_activity.wait();
}

void ScanServerAvailability::SetScanProfile()
{
    const Poco::Timespan timeout = Settings::RequestTimeout();
    // Before the first Setup there is no signal, and -1 leaves the waits on the socket to the
    // time-out alone.
    Scan scan(Settings::ScanServerSocketPath(), timeout, m_stopSignal ? m_stopSignal->Descriptor() : -1);
    // Whole seconds, rounded down: 3000 ms gives "3", 2500 ms gives "2".
    scan.SetScanProfile(
        {{"common.ScanTimeoutSeconds", Poco::NumberFormatter::format(Settings::AuthorisationTimeoutMilliseconds() / 1000)}});
}

void ScanServerAvailability::CheckScanServer()
{
    const Poco::Timespan timeout = Settings::RequestTimeout();
    Scan scan(Settings::ScanServerSocketPath(), timeout, m_stopSignal->Descriptor());
    if (m_activity.isStopped())
        return;
    unsigned failures = 0;
    while (!m_activity.isStopped()) {
        long pause;
        if (scan.CoreInfo().find("Version") != std::string::npos) {
            // After a failed check, even a tolerated one, the profile is sent again before the
            // condition turns true.
            if (failures != 0)
                SetScanProfile();
            EnablingConditions::Set(ConditionName, true);
            failures = 0;
            pause = m_availablePause;
        } else {
            // With 2 tolerated failures, the first two in a row (count 0 and 1) leave the
            // condition as it was and the third clears it.
            if (failures >= m_toleratedFailures)
                EnablingConditions::Set(ConditionName, false);
            ++failures;
            pause = m_unavailablePause;
        }
        m_wakeUp.tryWait(pause);
    }
}

} // namespace AVScan
} // namespace Veltra
