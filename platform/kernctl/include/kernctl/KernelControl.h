#pragma once
// The kernel-control socket operations the client daemon's kernel-extension client uses:
// open a control socket, resolve the extension's control name to its id, connect, send
// commands as socket options, read the option that reports the enable state, wait for
// and receive the extension's records, shut down and close. Every operation answers as
// the system call it stands for: -1 with errno set on failure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

namespace VELTRA {

class IKernelControl {
public:
    virtual ~IKernelControl() = default;
    // A new control socket (domain PF_SYSTEM, stream, protocol SYSPROTO_CONTROL).
    virtual int Socket() = 0;
    // The id registered for the control `name` (the CTLIOCGINFO request).
    virtual int ControlId(int fd, const std::string& name, std::uint32_t& id) = 0;
    // Connects to the control's unit.
    virtual int Connect(int fd, std::uint32_t id, std::uint32_t unit) = 0;
    // setsockopt / getsockopt at level SYSPROTO_CONTROL.
    virtual int SetOption(int fd, int option, const void* value, std::uint32_t length) = 0;
    virtual int GetOption(int fd, int option, void* value, std::uint32_t& length) = 0;
    // 1 when the socket is readable within `seconds`, 0 after the time-out, -1 on error.
    virtual int WaitReadable(int fd, int seconds) = 0;
    virtual ssize_t Receive(int fd, void* buffer, std::size_t length) = 0;
    // Ends both directions, which wakes a wait on the socket in another thread.
    virtual int Shutdown(int fd) = 0;
    virtual int Close(int fd) = 0;
};

// This platform has no kernel-control sockets: opening one fails with EAFNOSUPPORT.
class NoKernelControl : public IKernelControl {
public:
    int Socket() override;
    int ControlId(int fd, const std::string& name, std::uint32_t& id) override;
    int Connect(int fd, std::uint32_t id, std::uint32_t unit) override;
    int SetOption(int fd, int option, const void* value, std::uint32_t length) override;
    int GetOption(int fd, int option, void* value, std::uint32_t& length) override;
    int WaitReadable(int fd, int seconds) override;
    ssize_t Receive(int fd, void* buffer, std::size_t length) override;
    int Shutdown(int fd) override;
    int Close(int fd) override;
};

// The kernel-control sockets of the running platform.
std::shared_ptr<IKernelControl> PlatformKernelControl();

} // namespace VELTRA
