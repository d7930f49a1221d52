#pragma once
// Ends the program updater cleanly on SIGTERM and SIGINT, as the signature update tool
// ends: the client daemon ends a run that outlives its time limit with SIGTERM, and a run
// must then neither leave its pid file nor its downloads behind.
//
// The signal handler only writes a byte into a pipe; a thread of its own reads it and does
// the work in ordinary context. It takes the run lock, which the run holds while it makes
// or removes a package folder and while the installer runs, so an installation under way
// is finished first (the installer, in the updater's process group, has had the signal
// too). Then it writes the result line as the run has it so far, removes the run's
// package folders and the pid file (when it still names this process), and ends the
// process with 128 + the signal number, without running anything else of the run.
//
// One per process (Instance): the package folders register themselves with it.
#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace VlUpdater {

class UpdaterTermination : public Poco::Runnable {
public:
    // The result line's text as the run has it now.
    using Report = std::function<std::string()>;
    // How the process ends; tests replace the real _exit.
    using Exit = std::function<void(int status)>;

    static UpdaterTermination& Instance();

    UpdaterTermination();
    explicit UpdaterTermination(Exit exit);
    ~UpdaterTermination() override;
    UpdaterTermination(const UpdaterTermination&) = delete;
    UpdaterTermination& operator=(const UpdaterTermination&) = delete;

    // Installs the handlers and starts the thread. Does nothing when already started.
    void start(const std::string& pidFile, Report report);
    // Restores the default handlers and ends the thread; call it without the run lock.
    void stop();
    bool started() const { return m_started; }

    // The run lock.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(m_mutex); }
    // A package folder of this run, removed on termination. Call both with the lock held.
    void addFolder(const std::string& path) { m_folders.insert(path); }
    void removeFolder(const std::string& path) { m_folders.erase(path); }

    void run() override;

private:
    static void onSignal(int signal);
    void terminate(int signal);

    std::mutex m_mutex;
    std::set<std::string> m_folders;
    Report m_report;
    Exit m_exit;
    std::string m_pidFile;
    int m_pipe[2] = {-1, -1};
    bool m_started = false;
    Poco::Thread m_thread;
    Poco::Logger& m_logger;
};

} // namespace VlUpdater
