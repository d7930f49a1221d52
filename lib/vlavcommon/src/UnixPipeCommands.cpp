#include "vlavcommon/UnixPipeCommands.h"

#include "vlutil/FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VELTRA {

using Veltra::FileDescriptor;

namespace {

bool MakePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = FileDescriptor(fds[0]);
    writeEnd = FileDescriptor(fds[1]);
    return true;
}

// Writing into a pipe whose reader has gone must not kill this process: SIGPIPE
// is blocked for the calling thread while a pipeline runs, and a SIGPIPE raised
// meanwhile is taken off again before the old mask returns.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&m_pipeOnly);
        sigaddset(&m_pipeOnly, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &m_pipeOnly, &m_old);
    }
    ~SigpipeBlock()
    {
        if (!sigismember(&m_old, SIGPIPE)) {
            timespec zero{0, 0};
            while (::sigtimedwait(&m_pipeOnly, nullptr, &zero) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    const sigset_t& oldMask() const { return m_old; }

private:
    sigset_t m_pipeOnly;
    sigset_t m_old;
};

// Starts one program with the given standard streams; -1 when it cannot start.
pid_t Spawn(const UnixPipeCommands::Command& command, int in, int out, int err, const sigset_t& childMask)
{
    if (command.empty() || command.front().empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_adddup2(&actions, in, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out, 1);
    ::posix_spawn_file_actions_adddup2(&actions, err, 2);
    // The child gets the caller's usual signal mask and the default SIGPIPE
    // action, so that "producer | head" ends even in a daemon that ignores it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setsigmask(&attr, &childMask);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Runs `commands` side by side, the first reading `input`. Feeds the input,
// drains every error output and collects the last output until all are at
// their end, then reaps every child. False when a command could not start.
bool RunChain(const std::vector<UnixPipeCommands::Command>& commands, const std::string& input,
              std::string& output, std::vector<int>& statuses)
{
    SigpipeBlock sigpipe;
    std::vector<pid_t> children;
    std::vector<FileDescriptor> errReaders;
    FileDescriptor inputWriter;
    FileDescriptor previousOutput;
    bool started = true;
    {
        FileDescriptor firstIn;
        if (!MakePipe(firstIn, inputWriter))
            return false;
        previousOutput = std::move(firstIn);
    }
    if (input.empty())
        inputWriter.reset();
    else
        ::fcntl(inputWriter.get(), F_SETFL, ::fcntl(inputWriter.get(), F_GETFL) | O_NONBLOCK);

    for (const auto& command : commands) {
        FileDescriptor outRead, outWrite, errRead, errWrite;
        if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
            started = false;
            break;
        }
        pid_t pid = Spawn(command, previousOutput.get(), outWrite.get(), errWrite.get(), sigpipe.oldMask());
        if (pid < 0) {
            started = false;
            break;
        }
        children.push_back(pid);
        previousOutput = std::move(outRead);
        errReaders.push_back(std::move(errRead));
    }

    if (!started) {
        // The commands already running would wait for input or readers that
        // never come; they are ours, so end them.
        for (pid_t pid : children)
            ::kill(pid, SIGKILL);
        inputWriter.reset();
        previousOutput.reset();
        errReaders.clear();
        for (pid_t pid : children)
            Reap(pid);
        return false;
    }

    size_t written = 0;
    char buffer[4096];
    for (;;) {
        std::vector<pollfd> fds;
        if (inputWriter)
            fds.push_back({inputWriter.get(), POLLOUT, 0});
        if (previousOutput)
            fds.push_back({previousOutput.get(), POLLIN, 0});
        for (const FileDescriptor& fd : errReaders)
            if (fd)
                fds.push_back({fd.get(), POLLIN, 0});
        if (fds.empty())
            break;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (const pollfd& p : fds) {
            if (p.revents == 0)
                continue;
            if (inputWriter && p.fd == inputWriter.get()) {
                ssize_t n = ::write(p.fd, input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    inputWriter.reset();
                continue;
            }
            ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            bool isOutput = previousOutput && p.fd == previousOutput.get();
            if (n > 0) {
                if (isOutput)
                    output.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (isOutput) {
                previousOutput.reset();
            } else {
                for (FileDescriptor& fd : errReaders)
                    if (fd.get() == p.fd)
                        fd.reset();
            }
        }
    }
    inputWriter.reset();
    for (pid_t pid : children)
        statuses.push_back(Reap(pid));
    return true;
}

} // namespace

std::string UnixPipeCommands::Execute(const std::vector<Command>& commands, bool stopOnFailure)
{
    if (commands.empty())
        return {};
    std::vector<int> statuses;
    if (!stopOnFailure) {
        std::string output;
        if (!RunChain(commands, {}, output, statuses))
            return {};
        return output;
    }
    // One command at a time: each ends (its output drained meanwhile) before
    // the next starts with that output as its input.
    std::string carried;
    for (const Command& command : commands) {
        std::string output;
        statuses.clear();
        if (!RunChain({command}, carried, output, statuses))
            return {};
        int status = statuses.front();
        if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return {};
        carried = std::move(output);
    }
    return carried;
}

int UnixPipeCommands::ExitStatus(const Command& command)
{
    std::vector<int> statuses;
    std::string output;
    if (!RunChain({command}, {}, output, statuses) || statuses.empty())
        return -1;
    const int status = statuses.front();
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string UnixPipeCommands::StdStringFromStream(std::istream& stream)
{
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

} // namespace VELTRA
