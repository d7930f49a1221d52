#pragma once
// The log file channel of every program: POCO's file channel, except that a line that
// cannot be written (a full disk, a log folder that was removed) never reaches the code
// that logged it. POCO's channel throws on that write and, its stream being broken from
// then on, on every later one, so one full disk would end every log call of a daemon in an
// exception. This channel drops the line instead, counts it, closes the file and tries it
// again on a later line, no sooner than `retryMilliseconds` after the failure (lines in
// between are dropped and counted without a try). The first line it can write again is
// preceded by one line saying how many were dropped.
//
// Configuration files keep naming POCO's class, "FileChannel": LoggingInitializer hands
// such channels to this class (registered as ClassName) before POCO builds them.
#include <Poco/FileChannel.h>
#include <Poco/Message.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace Veltra {

class GuardedFileChannel : public Poco::FileChannel {
public:
    static const std::string ClassName; // "GuardedFileChannel"
    static constexpr long RetryMilliseconds = 1000;

    explicit GuardedFileChannel(long retryMilliseconds = RetryMilliseconds);
    explicit GuardedFileChannel(const std::string& path, long retryMilliseconds = RetryMilliseconds);

    // Never throws for a line that cannot be written.
    void log(const Poco::Message& message) override;

    // Lines dropped since the last line that was written.
    std::uint64_t Dropped() const;

    // Registers the class with POCO's logging factory (once per process).
    static void Register();

    // The text of the line that follows a gap of `dropped` lines.
    static std::string DroppedText(std::uint64_t dropped);

protected:
    ~GuardedFileChannel() override;
    // Writes one line; throws when it cannot. A channel that picks its file itself
    // (SystemUserFileChannel) overrides it.
    virtual void Write(const Poco::Message& message);

private:
    using Clock = std::chrono::steady_clock;

    const std::chrono::milliseconds m_retry;
    mutable std::mutex m_mutex;
    std::uint64_t m_dropped = 0;
    Clock::time_point m_nextTry{};
};

} // namespace Veltra
