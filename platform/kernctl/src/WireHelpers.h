/*
 * Turns 32-bit numbers into four big-endian bytes and back, and moves whole buffers over a socket
 * by repeating partial sends and receives until the full count is done. A sender can append
 * numbers to a string and pass it to WriteAll; a receiver asks ReadAll for an exact size and
 * decodes from the result.
 */
#pragma once
// Small helpers of the kernel-control stand-in's wire: whole reads and writes on a
// descriptor and big-endian numbers.
#include <cerrno>
#include <cstdint>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace VELTRA::KernelControlWire {

inline void Append(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Needs four readable bytes. The unsigned view keeps a byte such as 0xFF from sign-extending into
// the higher bits.
inline std::uint32_t Decode(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

inline bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE instead of returning
        // an error.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

inline bool ReadAll(int fd, std::string& out, std::size_t size)
{
    out.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, out.data() + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed early; the unread tail of `out` then still holds zero bytes,
        // so its content counts only when true is returned.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace VELTRA::KernelControlWire
