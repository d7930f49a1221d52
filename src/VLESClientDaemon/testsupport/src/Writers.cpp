/*
 * Forks one writer process per folder and gathers their timings in the parent. Each writer makes
 * two passes over its files, then sends a single Report through its own pipe and exits. The parent
 * polls the pipes, merges the reports into a WritersResult and calls the caller's function in
 * between. At the end it kills writers that are late and reaps the children.
 */
#include "vlesclientdtest/Writers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace OnAccessTest {

namespace {

// Crosses the pipe as raw bytes, so it must stay trivially copyable and free of pointers; at well
// under PIPE_BUF it is written in one piece. It is a different type from the Report in OnAccess.h,
// and including that header here would make the name ambiguous.
struct Report {
    int64_t slowestOpenNs = 0;
    int64_t passNs[2] = {0, 0};
    int64_t openNs[2] = {0, 0};
    int failures = 0;
    int firstError = 0;
};

int64_t Now()
{
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // Widened before multiplying, as 3 s in nanoseconds already exceeds 32 bits.
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// "<folder>/<number>" without the allocator: the writer is a fork of a threaded process.
void FileName(char* out, const char* folder, int number)
{
    // Digits come out last first, 120 as '0', '2', '1', and are copied in reverse below. The
    // do-while gives 0 its one digit. `number` must not be negative, and `out` needs room for the
    // folder, the slash, the digits and the terminator.
    char digits[16];
    int n = 0;
    do {
        digits[n++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    const size_t length = std::strlen(folder);
    std::memcpy(out, folder, length);
    out[length] = '/';
    for (int i = 0; i < n; ++i)
        out[length + 1 + i] = digits[n - 1 - i];
    out[length + 1 + n] = '\0';
}

[[noreturn]] void Writer(const char* folder, int files, int resultFd)
{
    Report report;
    char path[4096];
    char content[256];
    // Counts every failure but keeps only the first error, which later ones often merely follow.
    auto fail = [&](int error) {
        if (report.failures++ == 0)
            report.firstError = error;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const int64_t passStart = Now();
        for (int i = 0; i < files; ++i) {
            FileName(path, folder, i);
            const int64_t start = Now();
            const int fd = pass == 0 ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                                     : ::open(path, O_RDONLY | O_CLOEXEC);
            // Taken right after open returns, so the writing, reading and closing stay out of the
            // open times; a failed open is counted as well.
            const int64_t took = Now() - start;
            report.slowestOpenNs = std::max(report.slowestOpenNs, took);
            report.openNs[pass] += took;
            if (fd < 0) {
                fail(errno);
                continue;
            }
            // Makes the contents differ: the letter follows the index (file 27 gets 'b'), and the
            // path, cut at 256 bytes, overwrites the start.
            std::memset(content, 'a' + i % 26, sizeof content);
            std::memcpy(content, path, std::min(std::strlen(path), sizeof content));
            const ssize_t moved = pass == 0 ? ::write(fd, content, sizeof content) : ::read(fd, content, sizeof content);
            // A short transfer sets no errno, so EIO stands for it.
            if (moved != static_cast<ssize_t>(sizeof content))
                fail(moved < 0 ? errno : EIO);
            ::close(fd);
        }
        report.passNs[pass] = Now() - passStart;
    }
    ::_exit(::write(resultFd, &report, sizeof report) == sizeof report ? 0 : 2);
}

} // namespace

// A process that cannot be looked up gives 0. Asked about the calling process, the count includes
// the descriptor the iteration itself holds.
size_t Descriptors(pid_t pid)
{
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

WritersResult RunWriters(const std::vector<std::string>& folders, int files, int limitSeconds,
                         const std::function<void()>& whileRunning)
{
    WritersResult result;
    std::vector<pid_t> writers;
    std::vector<int> pipes;
    const pid_t parent = ::getpid();
    const auto start = std::chrono::steady_clock::now();
    std::fflush(nullptr);
    for (const auto& folder : folders) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal covers only a parent that dies after prctl; this catches one that
            // died between fork and that call.
            if (::getppid() != parent)
                ::_exit(3);
            ::close(pipe[0]);
            Writer(folder.c_str(), files, pipe[1]);
        }
        ::close(pipe[1]);
        // The parent's write end is closed by now, before the next fork, so a writer that dies
        // without reporting shows up as end of file instead of holding the loop until the limit.
        writers.push_back(pid);
        pipes.push_back(pipe[0]);
    }
    size_t open = pipes.size();
    size_t reported = 0;
    const auto limit = start + std::chrono::seconds(limitSeconds);
    while (open > 0 && std::chrono::steady_clock::now() < limit) {
        // Rebuilt with the same indexes as `pipes`; poll ignores the entries set to -1.
        std::vector<pollfd> fds;
        for (int fd : pipes)
            fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 100);
        for (size_t w = 0; w < pipes.size(); ++w) {
            if (pipes[w] < 0 || !fds[w].revents)
                continue;
            Report report;
            // End of file reads 0 bytes: the pipe is closed below but not counted as a report.
            if (::read(pipes[w], &report, sizeof report) == sizeof report) {
                ++reported;
                result.slowestOpenNs = std::max(result.slowestOpenNs, report.slowestOpenNs);
                for (int pass = 0; pass < 2; ++pass) {
                    // The slowest pass is a maximum, the open time a sum: writers with 3 and 5 ms
                    // give 5 and 8.
                    result.slowestPassNs[pass] = std::max(result.slowestPassNs[pass], report.passNs[pass]);
                    result.openNs[pass] += report.openNs[pass];
                }
                // Has to precede the addition below, which would hide that this is the first
                // report with failures.
                if (report.failures > 0 && result.failures == 0)
                    result.firstError = report.firstError;
                result.failures += report.failures;
            }
            ::close(pipes[w]);
            pipes[w] = -1;
            --open;
        }
        if (whileRunning)
            whileRunning();
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (size_t w = 0; w < writers.size(); ++w) {
        if (pipes[w] >= 0) {
            ::kill(writers[w], SIGKILL);
            ::close(pipes[w]);
        }
        ::waitpid(writers[w], nullptr, 0);
    }
    // A pipe that could not be made leaves fewer writers than folders, hence false. With no
    // folders at all the result is true at once.
    result.finished = reported == folders.size() && writers.size() == folders.size();
    return result;
}

} // namespace OnAccessTest
