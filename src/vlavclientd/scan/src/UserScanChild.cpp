#include "vlavclientd/UserScanChild.h"

#include "vlavclientd/AVFileCounter.h"
#include "vlavclientd/AVScanTask.h"
#include "vlavclientd/UserScanJob.h"

#include "vlavcommon/LogText.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/TaskManager.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

const std::string UserScanChild::Argument = "--user-scan-job";

namespace {

// How long one wait for a signal lasts before the tasks are looked at again.
constexpr long SignalWaitNanoseconds = 100 * 1000 * 1000;
// A log text is cut here; the daemon keeps its lines short as well.
constexpr std::size_t LogTextMaxBytes = 4096;

void WriteAll(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the daemon is gone: nobody to tell
        done += static_cast<std::size_t>(n);
    }
}

// Every log message of the process as one line on the standard output.
class RelayChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        const std::string line = std::string(1, UserScanJob::LogLine) +
                                 std::to_string(static_cast<int>(message.getPriority())) + " " +
                                 VELTRA::LogText::Escape(message.getText(), LogTextMaxBytes) + "\n";
        std::lock_guard<std::mutex> lock(m_mutex);
        WriteAll(line);
    }

private:
    std::mutex m_mutex;
};

void WriteEnd(bool cancelled, const VELTRA::ScanTask::Counts& counts)
{
    WriteAll(std::string(1, UserScanJob::EndLine) + " " + (cancelled ? "1" : "0") + " " +
             std::to_string(counts.scanned) + " " + std::to_string(counts.infected) + " " +
             std::to_string(counts.suspicious) + " " + std::to_string(counts.errors) + "\n");
}

sigset_t EndingSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

bool UserScanChild::BecomeUser(uid_t user)
{
    if (user == 0)
        return false;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return false;
    const gid_t group = found->pw_gid;
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    while (::getgrouplist(found->pw_name, group, groups.data(), &count) < 0) {
        if (count <= static_cast<int>(groups.size()))
            return false;
        groups.resize(static_cast<std::size_t>(count));
    }
    groups.resize(static_cast<std::size_t>(count));
    // Groups first, the user id last: once it is given away, nothing else may be changed.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(user, user, user) != 0)
        return false;
    // No way back to root may be left.
    return ::getuid() == user && ::geteuid() == user && ::getegid() == group && ::setuid(0) != 0;
}

void UserScanChild::CloseInheritedDescriptors()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd)
        ::close(static_cast<int>(fd));
}

int UserScanChild::Main()
{
    // Nothing of the daemon's (its sockets, its databases) is the user's.
    CloseInheritedDescriptors();
    // The ending signals are waited for below; no thread may take them before.
    const sigset_t ending = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A daemon that has gone away is noticed by a failed write, not by a signal.
    ::signal(SIGPIPE, SIG_IGN);

    const char* text = std::getenv(UserScanJob::VariableName);
    const std::optional<UserScanJob> job = UserScanJob::Decode(text ? text : "");
    ::unsetenv(UserScanJob::VariableName);
    if (!job)
        return NoJob;
    if (!BecomeUser(job->user))
        return NoUser;
    // Started by root: the user may end it, but not look into it or steer it.
    ::prctl(PR_SET_DUMPABLE, 0);

    // Every logger, the root (which those made later copy) and any made already.
    Poco::AutoPtr<RelayChannel> relay(new RelayChannel);
    Poco::Logger::root().setChannel(relay);
    Poco::Logger::root().setLevel(job->logLevel);
    Poco::Logger::setChannel("", relay);
    Poco::Logger::setLevel("", job->logLevel);

    VELTRA::ScanTask::Timings timings;
    timings.pausePoll = job->pausePoll;
    timings.connectFailurePause = job->connectFailurePause;
    timings.checkLimit = job->checkLimit;
    // Raised with the ending signal: a request the scan server never answers would
    // otherwise keep the cancelled scan, and the daemon's stop, waiting.
    timings.abort = std::make_shared<VELTRA::AbortSignal>();
    Poco::AutoPtr<AVScanTask> scanTask(new AVScanTask(job->commandSocketPath, timings));
    Poco::AutoPtr<AVFileCounter> fileCounter(new AVFileCounter(job->commandSocketPath));
    scanTask->ScanPaths(job->scanPaths);
    scanTask->ExcludePaths(job->excludePaths);
    scanTask->setScanOption(job->options);
    scanTask->set_profile(job->jobId);
    scanTask->setProfileMade(job->profileMade);
    // The signal that ends the scan leaves the job's profile to be removed all the same
    // (the daemon kills a process that takes too long about it).
    scanTask->setProfileOutlivesStop(true);
    if (!job->scanServerSocket.empty())
        scanTask->ScanServerSocket(job->scanServerSocket);
    scanTask->setJobEndListener(WriteEnd);
    fileCounter->ScanPaths(job->scanPaths);
    fileCounter->ExcludePaths(job->excludePaths);
    fileCounter->set_profile(job->jobId);

    Poco::TaskManager tasks;
    try {
        tasks.start(fileCounter.duplicate());
        tasks.start(scanTask.duplicate());
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("AVClient.Scan.UserScan").error("failed to start the scan: " + e.displayText());
        tasks.cancelAll();
        tasks.joinAll();
        return NotStarted;
    }
    const timespec wait{0, SignalWaitNanoseconds};
    bool cancelled = false;
    while (tasks.count() > 0) {
        cancelled = ::sigtimedwait(&ending, nullptr, &wait) > 0 || cancelled;
        if (cancelled)
            timings.abort->raise();
        // Asked again while a task still runs: a task cancelled before it had begun
        // forgets the request when it begins.
        for (Poco::Task* task : {static_cast<Poco::Task*>(scanTask.get()), static_cast<Poco::Task*>(fileCounter.get())}) {
            if (cancelled && task->state() == Poco::Task::TASK_RUNNING)
                task->cancel();
        }
    }
    tasks.joinAll();
    return Done;
}
