/*
 * Moves one open descriptor beside ordinary data bytes, as SCM_RIGHTS ancillary data on a single
 * sendmsg or recvmsg. Without a descriptor the sender makes a plain send; the receiver hands over
 * the first one that arrives, for the caller to close. Both return the system call's own result,
 * so short counts and errno are left to the caller.
 */
#include "vlsocket/DescriptorPassing.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace VELTRA {

ssize_t SendWithDescriptor(int socket, const void* data, std::size_t size, int descriptor, int flags)
{
    if (descriptor < 0)
        return ::send(socket, data, size, flags | MSG_NOSIGNAL);
    iovec bytes{const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    return ::sendmsg(socket, &message, flags | MSG_NOSIGNAL);
}

ssize_t ReceiveWithDescriptor(int socket, void* data, std::size_t size, int& descriptor, int flags)
{
    // Stays -1 when the receive fails or brings only data.
    descriptor = -1;
    iovec bytes{data, size};
    // Room for one descriptor: the kernel closes any more that came (MSG_CTRUNC).
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
    if (got < 0)
        return got;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // On 64-bit Linux the control buffer is padded to 24 bytes, so two descriptors can fit: 24
        // less the 16 of CMSG_LEN(0) leaves 8 bytes, two ints. The second is closed below, or it
        // would leak.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            if (descriptor < 0)
                descriptor = fd;
            else
                ::close(fd);
        }
    }
    return got;
}

} // namespace VELTRA
