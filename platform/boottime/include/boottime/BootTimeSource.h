#pragma once
// The moment the running kernel started, in seconds since 1970. A restart of the machine
// shows as a different value; the value stays the same for the whole run of the system.
#include <atomic>
#include <memory>
#include <string>

namespace VELTRA {

class IBootTimeSource {
public:
    virtual ~IBootTimeSource() = default;
    // Seconds since 1970; -1 when the system cannot tell.
    virtual long BootTimeSeconds() = 0;
};

// The "btime" line of a /proc/stat file (Linux). The file is found through
// Veltra::KernelPath, so a test root may hold one of its own.
class ProcStatBootTimeSource : public IBootTimeSource {
public:
    explicit ProcStatBootTimeSource(std::string procStatPath = "/proc/stat");
    long BootTimeSeconds() override;

    // The number of the first line "btime N" of `text`; -1 when there is none.
    static long ParseProcStat(const std::string& text);

private:
    const std::string m_path;
};

// A boot time the owner sets (tests, and systems that cannot tell).
class FixedBootTimeSource : public IBootTimeSource {
public:
    explicit FixedBootTimeSource(long seconds = -1) : m_seconds(seconds) {}
    long BootTimeSeconds() override { return m_seconds; }
    void Set(long seconds) { m_seconds = seconds; }

private:
    std::atomic<long> m_seconds;
};

// The source of the running platform.
std::shared_ptr<IBootTimeSource> PlatformBootTimeSource();

} // namespace VELTRA
