#include "vlsocket/AbortSignal.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace VELTRA {

AbortSignal::AbortSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortSignal::~AbortSignal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void AbortSignal::raise()
{
    if (m_raised.exchange(true))
        return;
    // The counter is never read, so the descriptor stays readable for every later wait.
    const std::uint64_t one = 1;
    if (m_fd >= 0)
        (void)!::write(m_fd, &one, sizeof one);
}

} // namespace VELTRA
