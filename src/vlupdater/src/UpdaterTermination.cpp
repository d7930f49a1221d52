/*
 * Ends the updater in an orderly way on SIGTERM or SIGINT. The signal handler only passes the
 * signal number through a pipe; a thread blocked on the other end then reports the result, cleans
 * up and exits, which a handler could not do. start() sets up pipe and thread before the handlers,
 * and stop() removes the handlers before it ends the thread.
 */
#include "vlupdater/UpdaterTermination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace VlUpdater {

namespace {

// The write end of the running watch's pipe (one watch per process); -1 when none runs.
std::atomic<int> s_writeEnd{-1};
// The byte that ends the thread without a termination.
constexpr unsigned char QuitByte = 0;

// Continues after partial and interrupted writes; on another failure the rest of the text is
// dropped.
void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

UpdaterTermination& UpdaterTermination::Instance()
{
    static UpdaterTermination instance;
    return instance;
}

// _exit() skips static destructors. With exit(), the destructor of Instance() would run on the
// watch thread and stop() would make that thread join itself.
UpdaterTermination::UpdaterTermination() : UpdaterTermination([](int status) { ::_exit(status); }) {}

UpdaterTermination::UpdaterTermination(Exit exit)
    : m_exit(std::move(exit)), m_thread("UpdaterTermination"), m_logger(Poco::Logger::get("UpdateApplication"))
{
}

UpdaterTermination::~UpdaterTermination()
{
    stop();
}

// Runs in signal context, so it is limited to an atomic load and write(). The interrupted code may
// be about to read errno, hence the restore.
void UpdaterTermination::onSignal(int signal)
{
    const int saved = errno;
    const int fd = s_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

void UpdaterTermination::start(const std::string& pidFile, Report report)
{
    if (m_started)
        return;
    if (::pipe2(m_pipe, O_CLOEXEC) != 0) {
        m_logger.error("Termination requests cannot be watched: pipe failed (errno %d)", errno);
        return;
    }
    m_pidFile = pidFile;
    m_report = std::move(report);
    // Must precede the handlers, or an early signal would find -1 and be lost.
    s_writeEnd = m_pipe[1];
    m_thread.start(*this);
    struct sigaction action {};
    action.sa_handler = &UpdaterTermination::onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of the run go on; the watch thread decides.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    m_started = true;
}

// The join comes before the close, so the thread never reads a closed descriptor. A signal byte
// already in the pipe is read before the quit byte and still terminates.
void UpdaterTermination::stop()
{
    if (!m_started)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    s_writeEnd = -1;
    const unsigned char byte = QuitByte;
    (void)!::write(m_pipe[1], &byte, 1);
    m_thread.join();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
    m_started = false;
}

void UpdaterTermination::run()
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

// The lock is held up to m_exit, so work that needs it cannot begin once the result is reported.
void UpdaterTermination::terminate(int signal)
{
    // Waits for an installation or a change of the package folders under way.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logger.warning("Termination requested (signal %d).", signal);
    const std::string line = m_report ? m_report() : std::string("{}");
    m_logger.warning("Update result = %s", line);
    WriteAll(STDOUT_FILENO, line + "\n");
    for (const std::string& folder : m_folders) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (error)
            m_logger.error("Failed to remove %s: %s", folder, error.message());
    }
    m_folders.clear();
    if (!m_pidFile.empty()) {
        // Only while it still names this process: a later run may have written its own.
        std::ifstream in(m_pidFile);
        long pid = 0;
        if (in >> pid && pid == static_cast<long>(::getpid()))
            ::unlink(m_pidFile.c_str());
    }
    // Follows the shell convention for death by signal: SIGTERM (15) gives 143, SIGINT (2) gives
    // 130.
    m_exit(128 + signal);
}

} // namespace VlUpdater
