#pragma once
// Ends the update tool cleanly on SIGTERM and SIGINT. The client daemon ends a tool that
// hangs (a scan server that never answers, a stalled download) with SIGTERM; the tool must
// then not leave an engine's signature folders half switched.
//
// The signal handler only writes a byte into a pipe; a thread of its own reads it and does
// the work in ordinary context. It takes the swap lock, which the update holds while it
// renames folders and switches links, so a switch in progress is finished first. When the
// update has armed a rollback (a new folder is active but its engine has not come up with
// it yet), the rollback runs. Then the pid file is removed and the process ends with
// 128 + the signal number, without running anything else of the interrupted update.
#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <functional>
#include <mutex>
#include <string>

namespace VELTRA {

class TerminationWatch : public Poco::Runnable {
public:
    using Rollback = std::function<void()>;
    // How the process ends; tests replace the real _exit.
    using Exit = std::function<void(int status)>;

    TerminationWatch();
    explicit TerminationWatch(Exit exit);
    ~TerminationWatch() override;
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // Installs the handlers and starts the thread; `pidFile` is removed on termination.
    // Does nothing when already started.
    void start(const std::string& pidFile);
    // Restores the default handlers and ends the thread.
    void stop();
    bool started() const { return m_started; }

    // Held around every change of the signature folders.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(m_mutex); }
    // While armed, a termination runs `rollback` before the process ends. Call both with
    // the lock held.
    void arm(Rollback rollback) { m_rollback = std::move(rollback); }
    void disarm() { m_rollback = nullptr; }

    void run() override;

private:
    static void onSignal(int signal);
    void terminate(int signal);

    std::mutex m_mutex;
    Rollback m_rollback;
    Exit m_exit;
    std::string m_pidFile;
    int m_pipe[2] = {-1, -1};
    bool m_started = false;
    Poco::Thread m_thread;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
