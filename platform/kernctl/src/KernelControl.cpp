/*
 * Supplies the implementation for a platform without kernel-control sockets, where each operation
 * fails with -1 and errno set, and hands it out through PlatformKernelControl.
 */
#include "kernctl/KernelControl.h"

#include <cerrno>

namespace VELTRA {

namespace {
// Returns -1 so that a caller can set errno and fail in one expression.
int Fail(int error)
{
    errno = error;
    return -1;
}
} // namespace

int NoKernelControl::Socket() { return Fail(EAFNOSUPPORT); }
// Socket never yields a descriptor, so whatever fd reaches this and the calls below is not a
// control socket, hence EBADF.
int NoKernelControl::ControlId(int, const std::string&, std::uint32_t&) { return Fail(EBADF); }
int NoKernelControl::Connect(int, std::uint32_t, std::uint32_t) { return Fail(EBADF); }
int NoKernelControl::SetOption(int, int, const void*, std::uint32_t) { return Fail(EBADF); }
int NoKernelControl::GetOption(int, int, void*, std::uint32_t&) { return Fail(EBADF); }
int NoKernelControl::WaitReadable(int, int) { return Fail(EBADF); }
ssize_t NoKernelControl::Receive(int, void*, std::size_t) { return Fail(EBADF); }
int NoKernelControl::Shutdown(int) { return Fail(EBADF); }
int NoKernelControl::Close(int) { return Fail(EBADF); }

std::shared_ptr<IKernelControl> PlatformKernelControl()
{
    // Only macOS before 10.15 loads the file-system kernel extension; this build has no
    // kernel-control sockets.
    return std::make_shared<NoKernelControl>();
}

} // namespace VELTRA
