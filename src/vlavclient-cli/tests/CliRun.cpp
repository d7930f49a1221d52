/*
 * Forks a child that points standard output and error at two files below the given home, switches
 * user if asked and executes the program. The parent polls for its end and reads both files back;
 * with files the child cannot stall on a full pipe nobody reads. Set-up failures in the child
 * become exit codes: 121 for the redirection, 120 for the change of user, 122 for a failed exec.
 */
#include "CliRun.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CliTest {

namespace {

constexpr auto RunLimit = std::chrono::seconds(60);

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

Outcome RunCli(const std::vector<std::string>& args, const std::string& home, uid_t uid,
               const std::string& homeVariable)
{
    const std::string outFile = home + "/.cli-out", errFile = home + "/.cli-err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the change of user, so the target user needs no write access to the
        // folder.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(121);
        ::setenv("HOME", (homeVariable.empty() ? home : homeVariable).c_str(), 1);
        // Groups and group id go first: after setuid the process may no longer change them. The
        // uid serves as group id too.
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(120);
        std::vector<char*> argv;
        std::string program = VLAVCLIENT_CLI_PROGRAM;
        argv.push_back(program.data());
        // execv takes non-const pointers while args is const; the copies must live until the call.
        std::vector<std::string> copies = args;
        for (auto& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(122);
    }
    Outcome outcome;
    if (pid < 0)
        return outcome;
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout or a death by signal, code keeps its default of -1.
    if (status != -1 && WIFEXITED(status))
        outcome.code = WEXITSTATUS(status);
    outcome.out = Slurp(outFile);
    outcome.err = Slurp(errFile);
    return outcome;
}

} // namespace CliTest
