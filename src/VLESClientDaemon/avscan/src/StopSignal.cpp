#include "vlesclientd/AVScan/StopSignal.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <unistd.h>

#include <cstdint>

namespace Veltra {
namespace AVScan {

StopSignal::StopSignal() : m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void StopSignal::Raise()
{
    // Never read: the counter stays above 0, so every poll, now or later, finds it readable.
    const uint64_t one = 1;
    if (m_event) {
        const ssize_t written = ::write(m_event.get(), &one, sizeof one);
        static_cast<void>(written); // only a closed descriptor fails, and then nothing waits on it
    }
}

bool StopSignal::Raised() const
{
    if (!m_event)
        return false;
    pollfd poller{m_event.get(), POLLIN, 0};
    return ::poll(&poller, 1, 0) > 0;
}

} // namespace AVScan
} // namespace Veltra
