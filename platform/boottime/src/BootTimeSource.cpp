/*
 * Reads the boot time from a proc-style text file or, on Apple systems, from sysctl; each reader
 * gives -1 when the value cannot be had. The file is read afresh at each call and its text goes to
 * a static parser that needs no file. Which reader the factory makes is settled at compile time.
 */
#include "boottime/BootTimeSource.h"

#include "vlutil/SystemPath.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/time.h>
#endif

namespace VELTRA {

namespace {
// /proc/stat is a few kilobytes; anything far larger is not the kernel's file.
constexpr std::size_t MaxProcStatBytes = 1 << 20;
} // namespace

ProcStatBootTimeSource::ProcStatBootTimeSource(std::string procStatPath) : m_path(std::move(procStatPath)) {}

long ProcStatBootTimeSource::BootTimeSeconds()
{
    std::ifstream in(Veltra::KernelPath(m_path), std::ios::binary);
    if (!in)
        return -1;
    std::string text(MaxProcStatBytes, '\0');
    // A file shorter than the buffer puts the stream in a failed state, so the byte count decides
    // how much text there is, not the state.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ParseProcStat(text);
}

long ProcStatBootTimeSource::ParseProcStat(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The space is part of the match: "btime 42" has its number from position 6, while "xbtime
        // 17" and a bare "btime" are passed over.
        if (line.rfind("btime ", 0) != 0)
            continue;
        const std::string number = line.substr(6);
        char* end = nullptr;
        // strtoll sets errno only on failure, so an older value must be cleared first.
        errno = 0;
        const long long value = std::strtoll(number.c_str(), &end, 10);
        if (end == number.c_str() || errno != 0 || value < 0)
            return -1;
        // getline leaves the '\r' of a CRLF line, so "42\r" is accepted, while "17x" gives -1.
        while (*end == ' ' || *end == '\r')
            ++end;
        return *end == '\0' ? static_cast<long>(value) : -1;
    }
    return -1;
}

#if defined(__APPLE__)
namespace {
class SysctlBootTimeSource : public IBootTimeSource {
public:
    long BootTimeSeconds() override
    {
        int mib[2] = {CTL_KERN, KERN_BOOTTIME};
        struct timeval boot {};
        size_t size = sizeof boot;
        if (::sysctl(mib, 2, &boot, &size, nullptr, 0) != 0)
            return -1;
        return static_cast<long>(boot.tv_sec);
    }
};
} // namespace

std::shared_ptr<IBootTimeSource> PlatformBootTimeSource() { return std::make_shared<SysctlBootTimeSource>(); }
#else
std::shared_ptr<IBootTimeSource> PlatformBootTimeSource() { return std::make_shared<ProcStatBootTimeSource>(); }
#endif

} // namespace VELTRA
