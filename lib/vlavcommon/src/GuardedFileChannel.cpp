#include "vlavcommon/GuardedFileChannel.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Instantiator.h>
#include <Poco/LocalDateTime.h>
#include <Poco/LoggingFactory.h>

#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veltra {

namespace {

// Whether the file at `path` ends inside a line: a write that failed halfway left it so.
bool EndsInsideALine(const std::string& path)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    char last = '\n';
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        ::pread(fd, &last, 1, status.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last != '\n';
}

} // namespace

const std::string GuardedFileChannel::ClassName = "GuardedFileChannel";

GuardedFileChannel::GuardedFileChannel(long retryMilliseconds) : m_retry(retryMilliseconds) {}

GuardedFileChannel::GuardedFileChannel(const std::string& path, long retryMilliseconds)
    : Poco::FileChannel(path), m_retry(retryMilliseconds)
{
}

GuardedFileChannel::~GuardedFileChannel() = default;

void GuardedFileChannel::Register()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Poco::LoggingFactory::defaultFactory().registerChannelClass(
            ClassName, new Poco::Instantiator<GuardedFileChannel, Poco::Channel>);
    });
}

std::string GuardedFileChannel::DroppedText(std::uint64_t dropped)
{
    return std::to_string(dropped) + " log lines could not be written and were dropped";
}

std::uint64_t GuardedFileChannel::Dropped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

void GuardedFileChannel::Write(const Poco::Message& message)
{
    Poco::FileChannel::log(message);
}

void GuardedFileChannel::log(const Poco::Message& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dropped > 0 && Clock::now() < m_nextTry) {
        ++m_dropped;
        return;
    }
    try {
        if (m_dropped > 0) {
            // The line has no formatter in front of it (the formatting channel sits
            // before this one), so it carries its own time. A line the failure cut off
            // is ended first, so the notice starts a line of its own.
            const std::string text = std::string(EndsInsideALine(path()) ? "\n" : "") +
                                     Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y-%m-%d %H:%M:%S.%i") +
                                     " " + DroppedText(m_dropped);
            Write(Poco::Message(ClassName, text, Poco::Message::PRIO_WARNING));
            m_dropped = 0;
        }
        Write(message);
        return;
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
    ++m_dropped;
    m_nextTry = Clock::now() + m_retry;
    // A stream that failed once stays failed: the next try opens the file afresh.
    try {
        close();
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
}

} // namespace Veltra
