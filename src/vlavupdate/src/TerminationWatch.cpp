/*
 * Turns SIGTERM and SIGINT into an orderly end of the process. The signal handler only writes the
 * signal number into a pipe; the thread started by start() reads it and, outside signal context,
 * runs a pending rollback, removes the pid file and exits. stop() restores default signal handling
 * and wakes the same thread with a zero byte, which ends it without exiting the process.
 */
#include "vlavupdate/TerminationWatch.h"

#include <Poco/Format.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace VELTRA {

namespace {

// The write end of the running watch's pipe (one watch per process); -1 when none runs.
std::atomic<int> s_writeEnd{-1};
// The byte that ends the thread without a termination.
constexpr unsigned char QuitByte = 0;

} // namespace

TerminationWatch::TerminationWatch() : TerminationWatch([](int status) { ::_exit(status); }) {}

TerminationWatch::TerminationWatch(Exit exit)
    : m_exit(std::move(exit)), m_thread("TerminationWatch"), m_logger(Poco::Logger::get("qorupdate"))
{
}

TerminationWatch::~TerminationWatch()
{
    stop();
}

void TerminationWatch::onSignal(int signal)
{
    // write() may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const int fd = s_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

void TerminationWatch::start(const std::string& pidFile)
{
    if (m_started)
        return;
    if (::pipe2(m_pipe, O_CLOEXEC) != 0) {
        m_logger.error(Poco::format("Termination requests cannot be watched: pipe failed (errno %d)", errno));
        return;
    }
    m_pidFile = pidFile;
    // Published before the handlers are installed: a signal that found -1 here would be dropped.
    // One arriving before the thread reads waits in the pipe.
    s_writeEnd = m_pipe[1];
    m_thread.start(*this);
    struct sigaction action {};
    action.sa_handler = &TerminationWatch::onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of the update go on; the watch thread decides.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    m_started = true;
}

void TerminationWatch::stop()
{
    if (!m_started)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    s_writeEnd = -1;
    const unsigned char byte = QuitByte;
    (void)!::write(m_pipe[1], &byte, 1);
    // The descriptors are closed only after the join, so the thread cannot be reading from a
    // closed or reused one.
    m_thread.join();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
    m_started = false;
}

void TerminationWatch::run()
{
    for (;;) {
        unsigned char byte = QuitByte;
        const ssize_t got = ::read(m_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || byte == QuitByte)
            return;
        terminate(byte);
        return;
    }
}

void TerminationWatch::terminate(int signal)
{
    // Waits for a switch of the signature folders that is under way.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logger.warning(Poco::format("Termination requested (signal %d).", signal));
    if (m_rollback) {
        m_logger.warning("The engine has not come up with the new signatures yet: rolling the update back.");
        m_rollback();
        m_rollback = nullptr;
    }
    if (!m_pidFile.empty())
        ::unlink(m_pidFile.c_str());
    // Shell convention for an end by signal: SIGTERM (15) gives 143, SIGINT (2) gives 130.
    m_exit(128 + signal);
}

} // namespace VELTRA
