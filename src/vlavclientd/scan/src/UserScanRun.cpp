#include "vlavclientd/UserScanRun.h"

#include "vlavclientd/UserScanChild.h"

#include "vlavcommon/LogText.h"

#include <Poco/Format.h>
#include <Poco/Message.h>

#include <algorithm>
#include <csignal>
#include <sstream>

UserScanRun::UserScanRun(UserScanJob job, Options options, EndListener onEnd, FailureListener onFailure)
    : Poco::Task("UserScanRun"),
      m_job(std::move(job)),
      m_options(std::move(options)),
      m_onEnd(std::move(onEnd)),
      m_onFailure(std::move(onFailure)),
      m_process(VELTRA::ChildProcess::Limits{m_options.runLimit, m_options.terminateGrace,
                                             VELTRA::ChildProcess::DefaultOutputLimit}),
      m_logger(Poco::Logger::get("AVClient.Scan.UserScan"))
{
}

UserScanRun::~UserScanRun() = default;

void UserScanRun::runTask()
{
    const auto result = m_process.Run(m_options.program, {UserScanChild::Argument},
                                      {{UserScanJob::VariableName, m_job.Encode()}},
                                      [this](const char* data, std::size_t size) { take(data, size); });
    if (!m_partial.empty())
        line(m_partial);
    if (m_endTold)
        return;
    // A process stopped before it could tell the end: the job was cancelled all the same.
    if (m_cancelled) {
        ended(true, {});
        return;
    }
    std::string reason;
    if (result.ending == VELTRA::ChildProcess::Ending::Exited && result.exitCode == UserScanChild::NoUser)
        reason = Poco::format("the job's user %u cannot be taken on (no account)", static_cast<unsigned>(m_job.user));
    else
        reason = "the scan process ended without finishing the job: " + result.describe();
    m_logger.error(Poco::format("scan of job %s failed: %s", VELTRA::LogText::Clip(m_job.jobId), reason));
    if (m_onFailure)
        m_onFailure(reason);
}

void UserScanRun::cancel()
{
    m_cancelled = true;
    Poco::Task::cancel();
    // A process not started yet never starts; a stopped one must run to end.
    m_process.Close();
    m_process.Signal(SIGCONT);
}

void UserScanRun::Pause()
{
    m_process.Signal(SIGSTOP);
}

void UserScanRun::Resume()
{
    m_process.Signal(SIGCONT);
}

void UserScanRun::take(const char* data, std::size_t size)
{
    const char* end = data + size;
    while (data < end) {
        const char* feed = std::find(data, end, '\n');
        // An overlong line is cut; its rest is dropped up to its end.
        const std::size_t room = MaxLineBytes - std::min(MaxLineBytes, m_partial.size());
        m_partial.append(data, std::min(static_cast<std::size_t>(feed - data), room));
        if (feed == end)
            return;
        line(m_partial);
        m_partial.clear();
        data = feed + 1;
    }
}

void UserScanRun::line(const std::string& text)
{
    // The process runs as the user: what it says is his text.
    if (text.size() >= 2 && text[0] == UserScanJob::LogLine) {
        const int digit = text[1] - '0';
        const auto priority = static_cast<Poco::Message::Priority>(
            std::clamp(digit, static_cast<int>(Poco::Message::PRIO_FATAL), static_cast<int>(Poco::Message::PRIO_TRACE)));
        // The line's text is escaped to be one line; the log escapes it again, once, as
        // every message.
        if (m_logger.is(priority)) {
            const std::string message = text.size() > 3 ? VELTRA::LogText::Unescape(text.substr(3)) : std::string();
            m_logger.log(Poco::Message(m_logger.name(), "[" + VELTRA::LogText::Clip(m_job.jobId) + "] " + message,
                                       priority));
        }
        return;
    }
    if (text.size() >= 2 && text[0] == UserScanJob::EndLine && !m_endTold) {
        std::istringstream fields(text.substr(1));
        int cancelled = 0;
        VELTRA::ScanTask::Counts counts;
        if (fields >> cancelled >> counts.scanned >> counts.infected >> counts.suspicious >> counts.errors)
            ended(cancelled != 0, counts);
    }
}

void UserScanRun::ended(bool cancelled, const VELTRA::ScanTask::Counts& counts)
{
    m_endTold = true;
    if (!m_onEnd)
        return;
    try {
        m_onEnd(cancelled, counts);
    } catch (...) {
        // The listener's trouble is its own.
    }
}
