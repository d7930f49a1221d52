// vlavserver_bench [--files N] [--clients C] [--block B] [--setting \"key = value\"]... [--keep]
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
// printed beside ours with the ratio. Each server gets corpora of its own, so no scan
// cache answers from an earlier phase.
//
// The machine may be busy with other work: all servers run at once and are driven in
// turns, block by block (--block files at a time), so that each sees the same load, and
// each one's processor time per request is printed beside the rates.
#include "DemoRoot.h"

#include "benchcommon/Clamd.h"
#include "benchcommon/Corpus.h"
#include "benchcommon/ProcessorTime.h"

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

// A time and processor-time account of one measured phase.
struct Account {
    double wall = 0;
    double processor = 0;
    std::size_t files = 0;
    double perSecond() const { return wall > 0 ? files / wall : 0; }
    double processorMicrosPerFile() const { return files > 0 ? 1e6 * processor / files : 0; }
};

// One server under test: how to start it, what it scans and what was measured.
struct Server {
    enum Kind { VLAVSERVER, BARE, CLAMD } kind = VLAVSERVER;
    std::string name;
    fs::path home;
    std::string socket;
    std::string config; // clamd's configuration file
    pid_t pid = -1;
    std::vector<std::string> sequential;            // the first and the second pass
    std::vector<std::vector<std::string>> parallel; // blocks, each in a folder of its own
    Account first, second, multi;
    long idleKiB = 0, afterKiB = 0, detections = 0, failures = 0;
    bool full = true; // false: the first sequential pass only

    Server(Kind k, std::string n, fs::path h, bool f = true) : kind(k), name(std::move(n)), home(std::move(h)), full(f)
    {
    }
};

// One scan request of the server's protocol; false when no reply came.
bool scanOne(Server& server, const std::string& file)
{
    if (server.kind == Server::CLAMD) {
        const std::string reply = clamdRequest(server.socket, "zSCAN " + file);
        if (reply.find("FOUND") != std::string::npos)
            ++server.detections;
        return !reply.empty();
    }
    VELTRA::AVClientSocket client(server.socket, Poco::Timespan(0, 1000));
    auto result = client.scan(file);
    if (result && result->state() == VELTRA::ObjectContainer::ScanResult::INFECTED)
        ++server.detections;
    return result != nullptr;
}

// Scans files[from, to) one request after another and adds the time to `account`.
void sequentialBlock(Server& server, std::size_t from, std::size_t to, Account& account)
{
    const double cpu = VeltraBench::ProcessorSeconds(server.pid);
    const auto start = Clock::now();
    for (std::size_t i = from; i < to && i < server.sequential.size(); ++i)
        if (!scanOne(server, server.sequential[i]))
            throw std::runtime_error(server.name + " gave no reply for " + server.sequential[i]);
    account.wall += seconds(Clock::now() - start);
    account.processor += VeltraBench::ProcessorSeconds(server.pid) - cpu;
    account.files += std::min(to, server.sequential.size()) - std::min(from, server.sequential.size());
}

// One block of the parallel corpus: `clients` threads of our client, or clamdscan
// --multiscan over the block's folder.
void parallelBlock(Server& server, std::size_t block, int clients, const std::string& clamdscan)
{
    if (block >= server.parallel.size())
        return;
    const auto& files = server.parallel[block];
    const double cpu = VeltraBench::ProcessorSeconds(server.pid);
    const auto start = Clock::now();
    if (server.kind == Server::CLAMD) {
        const std::string command = clamdscan + " --config-file=" + server.config +
                                    " --multiscan --no-summary --quiet " + fs::path(files.front()).parent_path().string();
        if (const int rc = std::system(command.c_str()); rc != 0)
            std::cout << "clamdscan returned " << rc << std::endl;
    } else {
        std::atomic<std::size_t> next{0};
        std::atomic<long> failures{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                for (std::size_t i = next++; i < files.size(); i = next++) {
                    VELTRA::AVClientSocket client(server.socket, Poco::Timespan(0, 1000));
                    if (!client.scan(files[i]))
                        ++failures;
                }
            });
        for (auto& t : threads)
            t.join();
        server.failures += failures;
    }
    server.multi.wall += seconds(Clock::now() - start);
    server.multi.processor += VeltraBench::ProcessorSeconds(server.pid) - cpu;
    server.multi.files += files.size();
}

// The parallel corpus in blocks, each in a folder of its own (clamdscan takes a folder).
std::vector<std::vector<std::string>> blockCorpus(const fs::path& folder, int count, int block, unsigned seed)
{
    std::vector<std::vector<std::string>> blocks;
    for (int done = 0, n = 0; done < count; done += block, ++n)
        blocks.push_back(VeltraBench::MakeCorpus(folder / ("block" + std::to_string(n)), std::min(block, count - done),
                                                 seed * 1000 + n, false));
    return blocks;
}

void start(Server& server, const std::string& clamd, int clients)
{
    switch (server.kind) {
    case Server::VLAVSERVER:
        server.socket = (server.home / "var/run/veltra/avsock").string();
        ::setenv("VELTRA_ROOT", server.home.c_str(), 1);
        server.pid = spawn({VLAVSERVER_PROGRAM}, (server.home / "vlavserver.log").string());
        break;
    case Server::BARE:
        server.socket = (server.home / "bare.sock").string();
        server.pid = spawn({VLAVSERVER_BARE_PROGRAM, server.socket, std::to_string(clients)},
                           (server.home / "bare.log").string());
        break;
    case Server::CLAMD: {
        const VeltraBench::ClamdHome home = VeltraBench::PrepareClamd(server.home / "clamd");
        server.socket = home.socket;
        server.config = home.config;
        server.pid = spawn({clamd, "--config-file=" + server.config}, (server.home / "clamd.log").string());
        break;
    }
    }
    waitForSocket(server.socket, server.pid, server.name);
    if (server.kind == Server::VLAVSERVER)
        VELTRA::AVClientSocket(server.socket, Poco::Timespan(0, 1000)).pid();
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
    std::cout << std::left << std::setw(42) << name << std::right << std::setw(12) << figure(ours) << std::setw(12)
              << figure(theirs) << std::setw(9) << ratio(theirs) << std::setw(12) << figure(bare) << std::setw(9)
              << ratio(bare) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    int count = 20000;
    int clients = 8;
    int block = 500;
    bool keep = false;
    std::string settings = "logging.loggers.root.level = error\n";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--clients" && i + 1 < argc)
            clients = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--block" && i + 1 < argc)
            block = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--setting" && i + 1 < argc)
            settings += std::string(argv[++i]) + "\n";
        else if (arg == "--keep")
            keep = true;
        else {
            std::cerr << "usage: vlavserver_bench [--files N] [--clients C] [--block B] [--setting \"key = value\"]... "
                         "[--keep]"
                      << std::endl;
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
    std::vector<Server> servers;
    try {
        std::string clamd, clamdscan;
        const bool compare = VeltraBench::FindClamd(clamd, clamdscan);
        servers.emplace_back(Server::VLAVSERVER, "vlavserver", root / "default");
        servers.emplace_back(Server::VLAVSERVER, "vlavserver without cache", root / "nocache", false);
        servers.emplace_back(Server::BARE, "bare server", root / "bare");
        if (compare)
            servers.emplace_back(Server::CLAMD, "clamd", root / "clam");
        const int parallelFiles = std::max(block, count / 4);
        unsigned seed = 1;
        for (auto& server : servers) {
            std::cout << server.name << ": preparing files" << std::endl;
            fs::create_directories(server.home);
            if (server.kind == Server::VLAVSERVER) {
                ::setenv("VELTRA_ROOT", server.home.c_str(), 1);
                VeltraDemo::PrepareRoot(server.home.string(), VeltraDemo::BuiltEngines(),
                                        settings + (server.full ? "" : "ScanCacheClient.Type = 0\n"));
            }
            server.sequential = VeltraBench::MakeCorpus(server.home / "corpus-seq", count, seed++, true);
            if (server.full)
                server.parallel = blockCorpus(server.home / "corpus-par", count, parallelFiles, seed++);
        }
        for (auto& server : servers) {
            start(server, clamd, clients);
            server.idleKiB = residentKiB(server.pid);
        }

        // The second pass over a block runs two turns after its first, so that both passes
        // meet the machine as it is then (a pass measured minutes after the other one
        // compares the machine's load as much as the server), and the cache entries of the
        // block have long been written to the cache's file.
        std::cout << "(a) sequential, in turns of " << block
                  << " files: a first pass, and the same files again two turns later" << std::endl;
        const std::size_t files = servers.front().sequential.size();
        const std::size_t lag = 2 * static_cast<std::size_t>(block);
        for (std::size_t from = 0; from < files + lag; from += block) {
            for (auto& server : servers)
                if (from < files)
                    sequentialBlock(server, from, from + block, server.first);
            for (auto& server : servers)
                if (server.full && from >= lag)
                    sequentialBlock(server, from - lag, from - lag + block, server.second);
        }
        std::cout << "(b) " << clients << " clients / clamdscan --multiscan, in turns of " << parallelFiles << " files"
                  << std::endl;
        for (std::size_t b = 0; b < servers.front().parallel.size(); ++b)
            for (auto& server : servers)
                parallelBlock(server, b, clients, clamdscan);
        for (auto& server : servers) {
            server.afterKiB = residentKiB(server.pid);
            if (server.failures > 0)
                std::cout << server.name << ": " << server.failures << " files got no reply" << std::endl;
            if (const int rc = stopProcess(server.pid); rc != 0 && server.kind == Server::VLAVSERVER)
                std::cout << server.name << " ended with status " << rc << std::endl;
            server.pid = -1;
        }

        const Server& ours = servers[0];
        const Server& plain = servers[1];
        const Server& bare = servers[2];
        static const Server none(Server::CLAMD, "none", fs::path());
        const Server& theirs = compare ? servers[3] : none;
        std::cout << "\n"
                  << std::left << std::setw(42) << "figure" << std::right << std::setw(12) << "vlavserver" << std::setw(12)
                  << "clamd" << std::setw(9) << "ratio" << std::setw(12) << "bare" << std::setw(9) << "ratio"
                  << "\n";
        row("(a) sequential requests/s", ours.first.perSecond(), theirs.first.perSecond(), bare.first.perSecond(),
            true);
        row("(a) sequential, same files again", ours.second.perSecond(), theirs.second.perSecond(),
            bare.second.perSecond(), true);
        row("(a) sequential, no cache (Type = 0)", plain.first.perSecond(), theirs.first.perSecond(),
            bare.first.perSecond(), true);
        row("(b) files/s, " + std::to_string(clients) + " clients / multiscan", ours.multi.perSecond(),
            theirs.multi.perSecond(), bare.multi.perSecond(), true);
        row("(a) server processor us/request", ours.first.processorMicrosPerFile(),
            theirs.first.processorMicrosPerFile(), bare.first.processorMicrosPerFile(), false);
        row("(a) same files again, us/request", ours.second.processorMicrosPerFile(),
            theirs.second.processorMicrosPerFile(), bare.second.processorMicrosPerFile(), false);
        row("(a) no cache, us/request", plain.first.processorMicrosPerFile(), theirs.first.processorMicrosPerFile(),
            bare.first.processorMicrosPerFile(), false);
        row("(b) server processor us/file", ours.multi.processorMicrosPerFile(), theirs.multi.processorMicrosPerFile(),
            bare.multi.processorMicrosPerFile(), false);
        row("(c) resident memory idle (KiB)", ours.idleKiB, theirs.idleKiB, bare.idleKiB, false);
        row("(c) resident memory after (KiB)", ours.afterKiB, theirs.afterKiB, bare.afterKiB, false);
        std::cout << "second pass / first pass: " << std::fixed << std::setprecision(2)
                  << ours.second.perSecond() / ours.first.perSecond()
                  << "; second pass / no cache: " << ours.second.perSecond() / plain.first.perSecond() << "\n";
        std::cout << "detections of the EICAR file: vlavserver " << ours.detections << " (two passes), without cache "
                  << plain.detections;
        if (compare)
            std::cout << ", clamd " << theirs.detections << " (two passes)";
        std::cout << "\n";
        if (!compare)
            std::cout << "clamd/clamdscan not installed (Debian package clamav-daemon): no comparison.\n";
        std::cout << "(ratios: above 1 means vlavserver is better)" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "benchmark failed: " << e.what() << std::endl;
        status = 1;
    }
    for (auto& server : servers)
        if (server.pid > 0)
            stopProcess(server.pid);
    if (keep)
        std::cout << "files kept in " << root << std::endl;
    else
        fs::remove_all(root);
    return status;
}
