/*
 * Runs the daemon binary as a child process under a temporary root, and lets a test wait for it,
 * stop it and read what it wrote. Start forks the child and keeps its pid in m_pid; a value of 0
 * or below means there is no child to wait for or signal. WaitForExit and Terminate both go
 * through waitForExit, which reaps the child and resets m_pid to -1. The log and the captured
 * output are read afresh from their files on each call, so waiting for a text is plain polling.
 */
#include "vlb2bclientdtest/AgentProcess.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>
#include <grp.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace AgentTest {

namespace {
constexpr auto PollStep = std::chrono::milliseconds(10);
// The host logs this once every module has stopped.
const std::string StoppedMarker = "B2BHost::stop() stop";

// A file that cannot be opened gives an empty string, so callers can poll a log that does not
// exist yet.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}
} // namespace

void WriteConfig(const VeltraTesting::TempRoot& root, const std::string& extra)
{
    root.writeFile("/etc/veltra/b2bclient.ini",
                   "logging.loggers.root.channel = file\n"
                   "logging.loggers.root.level = information\n"
                   "logging.channels.file.class = FileChannel\n"
                   // Time and thread, so that a failed test's log shows what waited and how long.
                   "logging.channels.file.formatter = timed\n"
                   "logging.formatters.timed.class = PatternFormatter\n"
                   "logging.formatters.timed.pattern = %H:%M:%S.%i [%I] %t\n"
                   "logging.channels.file.path = " +
                       root(LogFile) + "\n" + extra);
}

// Splits at the first ':' or '=', so "a = b=c" gives "a" with the value "b=c". A repeated key
// keeps its last value, and a missing file gives an empty map.
std::map<std::string, std::string> ReadProperties(const std::string& path)
{
    std::map<std::string, std::string> result;
    std::istringstream in(ReadAll(path));
    std::string line;
    while (std::getline(in, line)) {
        const auto separator = line.find_first_of(":=");
        if (separator == std::string::npos || Trim(line).empty() || Trim(line)[0] == '#')
            continue;
        result[Trim(line.substr(0, separator))] = Trim(line.substr(separator + 1));
    }
    return result;
}

Agent::Agent(const VeltraTesting::TempRoot& root, std::map<std::string, std::string> environment)
    : m_root(root), m_environment(std::move(environment))
{
}

Agent::~Agent()
{
    // The guard matters: kill with a pid of -1 would signal every process the caller may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool Agent::Start(uid_t uid)
{
    const std::string binary = VLB2BCLIENTD_BINARY;
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "VELTRA_ROOT" && m_environment.count(name) == 0)
            variables.push_back(entry);
    }
    variables.push_back("VELTRA_ROOT=" + m_root.path());
    for (const auto& [name, value] : m_environment)
        variables.push_back(name + "=" + value);
    // These pointers refer into the strings of variables, which must not grow or change until
    // execve has run.
    std::vector<char*> env;
    for (auto& variable : variables)
        env.push_back(variable.data());
    env.push_back(nullptr);
    const std::string output = m_root(OutputFile);

    m_pid = ::fork();
    if (m_pid == 0) {
        // Appending keeps the output of an earlier start under the same root. The copies made by
        // dup2 stay open across execve, while fd itself closes.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        // Groups go first and the user last, because after setuid the process may no longer change
        // its groups. A uid of 0 keeps the caller's identity. Exit code 126 means the switch
        // failed, 127 that execve did.
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        ::execve(binary.c_str(), argv, env.data());
        ::_exit(127);
    }
    // True says only that fork worked; a binary that cannot be executed shows up later as exit
    // code 127.
    return m_pid > 0;
}

bool Agent::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    return ::waitpid(m_pid, &status, WNOHANG) == 0;
}

int Agent::WaitForExit(std::chrono::milliseconds patience)
{
    return waitForExit(patience, [] {});
}

// Returns the exit code, or -1 when there is no child, when patience ran out and the child was
// killed, or when a signal ended it.
int Agent::waitForExit(std::chrono::milliseconds patience, const std::function<void()>& eachLook)
{
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        eachLook();
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(PollStep);
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Agent::Terminate()
{
    if (m_pid <= 0)
        return -1;
    // Only what the log gains after the signal is looked at for the marker.
    const std::size_t logged = Log().size();
    bool stopped = false;
    const auto signalled = std::chrono::steady_clock::now();
    const auto took = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    };
    ::kill(m_pid, SIGTERM);
    const int status = waitForExit(StopPatience + ExitCheckPatience, [&] {
        if (!stopped && Log().find(StoppedMarker, logged) != std::string::npos) {
            stopped = true;
            m_stopTook = took();
        }
    });
    // The marker can be written and the child gone between two looks; the time until the exit was
    // noticed then stands in.
    if (!stopped)
        m_stopTook = took();
    return status;
}

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + Agent::Patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(PollStep);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

bool Agent::WaitForLog(const std::string& text) const
{
    return WaitUntil([&] { return Log().find(text) != std::string::npos; });
}

std::string Agent::Log() const { return ReadAll(m_root(LogFile)); }

std::string Agent::Output() const { return ReadAll(m_root(OutputFile)); }

bool Agent::LogInOrder(const std::vector<std::string>& texts) const
{
    const std::string log = Log();
    std::size_t at = 0;
    for (const auto& text : texts) {
        at = log.find(text, at);
        if (at == std::string::npos)
            return false;
        // Continues behind the match, so listing the same text twice needs two occurrences.
        at += text.size();
    }
    return true;
}

} // namespace AgentTest
