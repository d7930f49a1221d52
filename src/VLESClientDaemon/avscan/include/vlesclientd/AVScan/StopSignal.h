#pragma once
// Tells the scan-server requests of one owner (a scan queue, the availability check) that
// the daemon stops: a request waiting for the server gives up at once instead of waiting
// out its socket time-out, so a stop does not wait for a server that holds its scans.
// Once raised it stays raised; the owner makes a new one for a new start.
#include "vlutil/FileDescriptor.h"

namespace Veltra {
namespace AVScan {

class StopSignal {
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Raise();
    bool Raised() const;
    // Readable once raised, for a poll beside the request's socket; -1 when the signal
    // could not be made (requests then only have their time-out).
    int Descriptor() const { return m_event.get(); }

private:
    Veltra::FileDescriptor m_event;
};

} // namespace AVScan
} // namespace Veltra
