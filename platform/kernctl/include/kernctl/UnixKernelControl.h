#pragma once
// A stand-in for kernel-control sockets over a Unix-domain socket, served by
// FakeKernelExtension. The control socket itself is a Unix-domain stream socket that
// carries the extension's records once connected; name resolution and socket options
// travel as small requests on short side connections to the same path:
//   request: kind, option, length (each 32-bit big-endian), then `length` bytes;
//   answer:  result (0 or an errno value), length, then `length` bytes.
// Kinds: 1 resolve a control name (answer: the 4-byte id), 2 set an option, 3 get an
// option (the request's length is the room the caller has), 4 open the record stream
// (sent on the control socket itself; option = control id, length 0).
#include "kernctl/KernelControl.h"

#include <mutex>
#include <set>

namespace VELTRA {

namespace KernelControlStandIn {
enum RequestKind : std::uint32_t { Resolve = 1, SetOption = 2, GetOption = 3, Attach = 4 };
constexpr std::uint32_t MaxPayload = 4096;
} // namespace KernelControlStandIn

class UnixKernelControl : public IKernelControl {
public:
    explicit UnixKernelControl(std::string extensionSocketPath);

    int Socket() override;
    int ControlId(int fd, const std::string& name, std::uint32_t& id) override;
    int Connect(int fd, std::uint32_t id, std::uint32_t unit) override;
    int SetOption(int fd, int option, const void* value, std::uint32_t length) override;
    int GetOption(int fd, int option, void* value, std::uint32_t& length) override;
    int WaitReadable(int fd, int seconds) override;
    ssize_t Receive(int fd, void* buffer, std::size_t length) override;
    int Shutdown(int fd) override;
    int Close(int fd) override;

private:
    // One request on a new side connection; the answer's result (an errno value or 0).
    int Exchange(std::uint32_t kind, std::uint32_t option, const std::string& payload, std::string& answer);
    bool IsConnected(int fd);

    const std::string m_path;
    std::mutex m_mutex;
    std::set<int> m_connected;
};

} // namespace VELTRA
