// vlavserver_bench [--files N] [--clients C] [--setting \"key = value\"]... [--keep]
//
// Generates N files of 4 KiB (default 20000, each with its own content) plus the EICAR
// test file, starts vlavserver with both stand-in engines under a temporary
// installation root and measures
//   (a) requests per second of one client scanning the files one request after another:
//       a first pass over new files, a second pass over the same unchanged files (with
//       the scan cache every one a hit), and a first pass of a server without a cache
//       ("ScanCacheClient.Type = 0");
//   (b) files per second with C clients (default 8) in parallel,
//   (c) the server's resident memory when idle and after the run.
// The same client drives vlavserver_bare, the least server of this protocol (it reads
// the file and answers "OK"): the limit of the protocol on this machine.
// Where clamd and clamdscan are installed (Debian package clamav-daemon), clamd runs the
// same way (a database holding only the EICAR MD5 signature, a local socket, one
// sequential client sending "zSCAN", and "clamdscan --multiscan") and every figure is
// printed beside ours with the ratio. Each run gets corpora of its own, so no scan
// cache answers from an earlier phase.
#include "DemoRoot.h"

#include "benchcommon/Clamd.h"
#include "benchcommon/Corpus.h"

#include "testing/TempRoot.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlsocket/Socket.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double sequentialPerSecond = 0;
    double secondPassPerSecond = 0; // the same files again
    double parallelPerSecond = 0;
    long idleKiB = 0;
    long afterKiB = 0;
    long detections = 0;
};

pid_t spawn(const std::vector<std::string>& command, const std::string& logFile)
{
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + command.front());
    return pid;
}

int stopProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool connectable(const std::string& path)
{
    VELTRA::Socket probe;
    return fs::exists(path) && probe.Connect(path) == 0;
}

void waitForSocket(const std::string& path, pid_t pid, const std::string& what)
{
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!connectable(path)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            throw std::runtime_error(what + " ended before opening its socket");
        if (Clock::now() > end)
            throw std::runtime_error(what + " did not open its socket");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs `scanOne` over the files with `clients` threads; files per second.
template <typename F>
double parallelRate(const std::vector<std::string>& files, int clients, F scanOne)
{
    std::atomic<std::size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++)
                scanOne(files[i]);
        });
    for (auto& t : threads)
        t.join();
    return files.size() / seconds(Clock::now() - start);
}

// One client scanning the files one request after another (a fresh connection each);
// requests per second. Counts detections.
double sequentialRate(const std::string& socket, const std::vector<std::string>& files, long& detections)
{
    detections = 0;
    const auto start = Clock::now();
    for (const auto& file : files) {
        VELTRA::AVClientSocket client(socket, Poco::Timespan(0, 1000));
        auto result = client.scan(file);
        if (!result)
            throw std::runtime_error("no reply for " + file);
        if (result->state() == VELTRA::ObjectContainer::ScanResult::INFECTED)
            ++detections;
    }
    return files.size() / seconds(Clock::now() - start);
}

double parallelClients(const std::string& socket, const std::vector<std::string>& files, int clients,
                       const std::string& name)
{
    std::atomic<long> failures{0};
    const double rate = parallelRate(files, clients, [&](const std::string& file) {
        VELTRA::AVClientSocket client(socket, Poco::Timespan(0, 1000));
        if (!client.scan(file))
            ++failures;
    });
    if (failures > 0)
        std::cout << name << ": " << failures << " files got no reply" << std::endl;
    return rate;
}

// vlavserver under `root` (prepared with its own settings). With `full`: the first and the
// second sequential pass, the parallel clients and the memory; otherwise the first pass only.
Figures runVlavserver(const fs::path& root, const std::string& name, int count, int clients, bool full)
{
    std::cout << name << ": preparing files" << std::endl;
    const auto sequential = VeltraBench::MakeCorpus(root / "corpus-seq", count, 1, true);
    const auto parallel = full ? VeltraBench::MakeCorpus(root / "corpus-par", count, 2, false)
                               : std::vector<std::string>();
    const std::string socket = (root / "var/run/veltra/avsock").string();
    ::setenv("VELTRA_ROOT", root.c_str(), 1);
    const pid_t pid = spawn({VLAVSERVER_PROGRAM}, (root / "vlavserver.log").string());
    waitForSocket(socket, pid, name);

    Figures f;
    VELTRA::AVClientSocket(socket, Poco::Timespan(0, 1000)).pid();
    f.idleKiB = residentKiB(pid);
    std::cout << name << ": (a) sequential" << std::endl;
    f.sequentialPerSecond = sequentialRate(socket, sequential, f.detections);
    if (full) {
        std::cout << name << ": (a) sequential, the same files again" << std::endl;
        long again = 0;
        f.secondPassPerSecond = sequentialRate(socket, sequential, again);
        if (again != f.detections)
            std::cout << name << ": the second pass found " << again << " detections" << std::endl;
        std::cout << name << ": (b) " << clients << " clients" << std::endl;
        f.parallelPerSecond = parallelClients(socket, parallel, clients, name);
    }
    f.afterKiB = residentKiB(pid);
    const int status = stopProcess(pid);
    if (status != 0)
        std::cout << name << " ended with status " << status << std::endl;
    return f;
}

// The bare server of the protocol, with as many threads as clients.
Figures runBare(const fs::path& root, int count, int clients)
{
    std::cout << "bare server: preparing files" << std::endl;
    const auto sequential = VeltraBench::MakeCorpus(root / "corpus-seq", count, 5, true);
    const auto parallel = VeltraBench::MakeCorpus(root / "corpus-par", count, 6, false);
    const std::string socket = (root / "bare.sock").string();
    const pid_t pid =
        spawn({VLAVSERVER_BARE_PROGRAM, socket, std::to_string(clients)}, (root / "bare.log").string());
    waitForSocket(socket, pid, "bare server");
    Figures f;
    f.idleKiB = residentKiB(pid);
    std::cout << "bare server: (a) sequential" << std::endl;
    f.sequentialPerSecond = sequentialRate(socket, sequential, f.detections);
    f.secondPassPerSecond = sequentialRate(socket, sequential, f.detections);
    std::cout << "bare server: (b) " << clients << " clients" << std::endl;
    f.parallelPerSecond = parallelClients(socket, parallel, clients, "bare server");
    f.afterKiB = residentKiB(pid);
    stopProcess(pid);
    return f;
}

// One request on the clamd socket; the reply up to its terminating zero byte.
std::string clamdRequest(const std::string& socketPath, const std::string& request)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, request.data(), request.size() + 1, MSG_NOSIGNAL) > 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) {
            reply.append(buffer, n);
            if (reply.back() == '\0')
                break;
        }
    }
    ::close(fd);
    return reply;
}

Figures runClamd(const fs::path& root, int count, const std::string& clamd, const std::string& clamdscan)
{
    std::cout << "clamd: preparing " << 2 * count << " files" << std::endl;
    const auto sequential = VeltraBench::MakeCorpus(root / "corpus-clam-seq", count, 3, true);
    VeltraBench::MakeCorpus(root / "corpus-clam-par", count, 4, false);
    const fs::path home = root / "clamd";
    const VeltraBench::ClamdHome clamdHome = VeltraBench::PrepareClamd(home);
    const std::string& socket = clamdHome.socket;
    const std::string& config = clamdHome.config;
    const pid_t pid = spawn({clamd, "--config-file=" + config}, (home / "clamd.log").string());
    waitForSocket(socket, pid, "clamd");

    Figures f;
    f.idleKiB = residentKiB(pid);
    std::cout << "clamd: (a) sequential zSCAN" << std::endl;
    const auto start = Clock::now();
    for (const auto& file : sequential) {
        const std::string reply = clamdRequest(socket, "zSCAN " + file);
        if (reply.empty())
            throw std::runtime_error("clamd gave no reply for " + file);
        if (reply.find("FOUND") != std::string::npos)
            ++f.detections;
    }
    f.sequentialPerSecond = sequential.size() / seconds(Clock::now() - start);
    std::cout << "clamd: (a) sequential zSCAN, the same files again" << std::endl;
    const auto again = Clock::now();
    for (const auto& file : sequential) {
        if (clamdRequest(socket, "zSCAN " + file).empty())
            throw std::runtime_error("clamd gave no reply for " + file);
    }
    f.secondPassPerSecond = sequential.size() / seconds(Clock::now() - again);
    std::cout << "clamd: (b) clamdscan --multiscan" << std::endl;
    const auto multi = Clock::now();
    const std::string command = clamdscan + " --config-file=" + config + " --multiscan --no-summary --quiet " +
                                (root / "corpus-clam-par").string();
    const int rc = std::system(command.c_str());
    f.parallelPerSecond = count / seconds(Clock::now() - multi);
    if (rc != 0)
        std::cout << "clamdscan returned " << rc << std::endl;
    f.afterKiB = residentKiB(pid);
    stopProcess(pid);
    return f;
}

// One figure: ours, the reference's and the bare server's, with our ratio to each
// (above 1 means vlavserver is better).
void row(const std::string& name, double ours, double theirs, double bare, bool higherIsBetter)
{
    auto ratio = [&](double other) {
        std::ostringstream text;
        if (other > 0 && ours > 0)
            text << std::fixed << std::setprecision(2) << (higherIsBetter ? ours / other : other / ours) << "x";
        else
            text << "-";
        return text.str();
    };
    auto figure = [](double value) {
        std::ostringstream text;
        if (value > 0)
            text << std::fixed << std::setprecision(1) << value;
        else
            text << "-";
        return text.str();
    };
    std::cout << std::left << std::setw(40) << name << std::right << std::setw(12) << figure(ours) << std::setw(12)
              << figure(theirs) << std::setw(9) << ratio(theirs) << std::setw(12) << figure(bare) << std::setw(9)
              << ratio(bare) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    int count = 20000;
    int clients = 8;
    bool keep = false;
    std::string settings = "logging.loggers.root.level = error\n";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (arg == "--clients" && i + 1 < argc)
            clients = std::atoi(argv[++i]);
        else if (arg == "--setting" && i + 1 < argc)
            settings += std::string(argv[++i]) + "\n";
        else if (arg == "--keep")
            keep = true;
        else {
            std::cerr << "usage: vlavserver_bench [--files N] [--clients C] [--setting \"key = value\"]... [--keep]" << std::endl;
            return 64;
        }
    }
    char pattern[] = "/tmp/veltra-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    int status = 0;
    try {
        const fs::path main = root / "default";
        const fs::path plain = root / "nocache";
        ::setenv("VELTRA_ROOT", main.c_str(), 1);
        VeltraDemo::PrepareRoot(main.string(), VeltraDemo::BuiltEngines(), settings);
        const Figures ours = runVlavserver(main, "vlavserver", count, clients, true);
        ::setenv("VELTRA_ROOT", plain.c_str(), 1);
        VeltraDemo::PrepareRoot(plain.string(), VeltraDemo::BuiltEngines(), settings + "ScanCacheClient.Type = 0\n");
        const Figures noCache = runVlavserver(plain, "vlavserver without cache", count, clients, false);
        const Figures bare = runBare(root / "bare", count, clients);
        std::string clamd, clamdscan;
        Figures theirs;
        const bool compare = VeltraBench::FindClamd(clamd, clamdscan);
        if (compare)
            theirs = runClamd(root, count, clamd, clamdscan);

        std::cout << "\n"
                  << std::left << std::setw(40) << "figure" << std::right << std::setw(12) << "vlavserver" << std::setw(12)
                  << "clamd" << std::setw(9) << "ratio" << std::setw(12) << "bare" << std::setw(9) << "ratio"
                  << "\n";
        row("(a) sequential requests/s", ours.sequentialPerSecond, theirs.sequentialPerSecond,
            bare.sequentialPerSecond, true);
        row("(a) sequential, same files again", ours.secondPassPerSecond, theirs.secondPassPerSecond,
            bare.secondPassPerSecond, true);
        row("(a) sequential, no cache (Type = 0)", noCache.sequentialPerSecond, theirs.sequentialPerSecond,
            bare.sequentialPerSecond, true);
        row("(b) files/s, " + std::to_string(clients) + " clients / multiscan", ours.parallelPerSecond,
            theirs.parallelPerSecond, bare.parallelPerSecond, true);
        row("(c) resident memory idle (KiB)", ours.idleKiB, theirs.idleKiB, bare.idleKiB, false);
        row("(c) resident memory after (KiB)", ours.afterKiB, theirs.afterKiB, bare.afterKiB, false);
        std::cout << "second pass / first pass: " << std::fixed << std::setprecision(2)
                  << ours.secondPassPerSecond / ours.sequentialPerSecond
                  << "; second pass / no cache: " << ours.secondPassPerSecond / noCache.sequentialPerSecond << "\n";
        std::cout << "detections of the EICAR file: vlavserver " << ours.detections << ", without cache "
                  << noCache.detections;
        if (compare)
            std::cout << ", clamd " << theirs.detections;
        std::cout << "\n";
        if (!compare)
            std::cout << "clamd/clamdscan not installed (Debian package clamav-daemon): no comparison.\n";
        std::cout << "(ratios: above 1 means vlavserver is better)" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "benchmark failed: " << e.what() << std::endl;
        status = 1;
    }
    if (keep)
        std::cout << "files kept in " << root << std::endl;
    else
        fs::remove_all(root);
    return status;
}
