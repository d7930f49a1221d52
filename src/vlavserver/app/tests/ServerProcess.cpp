/*
 * Starts programs as child processes and exchanges single messages with a server socket, for tests
 * that need real processes. A child's exit is found by polling, and its status is kept in the
 * object, since the system hands it out once. Running a program to its end and starting one
 * through a launcher both build on the same child class, whose destructor ends what is left
 * running.
 */
#include "ServerProcess.h"

#include "testing/Eventually.h"
#include "vlsocket/Socket.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& outFile, const std::string& errFile)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so `all` must stay unchanged and alive until
    // posix_spawn has returned.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child starts with no signal blocked, whatever the test thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without this flag posix_spawn ignores the mask set above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // The program must be a path, as posix_spawn does not search PATH. Failure comes back as the
    // return value, not in errno.
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess()
{
    // This check also reaps a child that has already ended, so the kill goes to a process still
    // under way. The wait after it then collects the killed child.
    if (running()) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
}

void ChildProcess::signal(int number) const
{
    ::kill(m_pid, number);
}

bool ChildProcess::running()
{
    return wait(Poco::Timespan(0)) == -1;
}

int ChildProcess::wait(Poco::Timespan limit)
{
    // An ended child can be reaped once; later calls answer from here. Exit statuses are never
    // negative, which leaves -1 free for "not ended".
    if (m_status != -1)
        return m_status;
    const VeltraTesting::Deadline deadline(std::chrono::microseconds(limit.totalMicroseconds()));
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        // Tested after waitpid, so that a limit of zero still looks once, which running() relies
        // on.
        if (deadline.Passed())
            return -1;
        // Waiting for another process to end: nothing to be woken by.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened adds nothing here, and the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               std::string& out, std::string& err)
{
    static int counter = 0;
    // The counter gives successive runs in one folder their own files: run1.out, run2.out.
    const std::string base = folder + "/run" + std::to_string(++counter);
    ChildProcess child(program, args, base + ".out", base + ".err");
    // After 60 seconds this is -1; the files then hold the output so far, and the child is killed
    // on return.
    const int status = child.wait(Poco::Timespan(60, 0));
    out = ReadFile(base + ".out");
    err = ReadFile(base + ".err");
    return status;
}

std::unique_ptr<ChildProcess> StartThrough(std::vector<std::string> launcher, const std::string& program,
                                           const std::vector<std::string>& args, const std::string& outFile,
                                           const std::string& errFile)
{
    if (launcher.empty())
        return std::make_unique<ChildProcess>(program, args, outFile, errFile);
    // Copied before the erase. With launcher {L, a}, program P and args {x}, L is started with the
    // arguments a, P, x.
    const std::string first = launcher.front();
    launcher.erase(launcher.begin());
    launcher.push_back(program);
    launcher.insert(launcher.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(first, launcher, outFile, errFile);
}

std::string AskOnce(const std::string& address, const std::string& request, int seconds)
{
    VELTRA::Socket connection;
    connection.SetTimeouts(Poco::Timespan(seconds, 0));
    if (connection.Connect(address) != 0)
        return "(no connection)";
    connection.Send(request);
    std::string reply;
    connection.Read(reply);
    return reply;
}
