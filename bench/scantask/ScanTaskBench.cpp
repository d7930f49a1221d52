// scantask_bench [--files N] [--rounds R] [--job-only]
//
// Generates N files of 4 KiB (default 20000, each with its own content) plus the EICAR
// test file in one folder below a temporary installation root and scans that folder
//   (a) as a scan job of the client daemon: the job's scanner runs the daemon's scan task
//       and file counter against vlavserver (both stand-in engines), reporting to a stand-in
//       command socket that takes the job's messages;
//   (b) with vlavclientc -s (one request per file, like the scan task);
//   (c) where clamd and clamdscan are installed (Debian package clamav-daemon), with plain
//       clamdscan (clamd scans the files one after the other) and clamdscan --multiscan.
// Every phase starts its server afresh with an empty scan cache, after the folder has been
// read once, so no phase is served from an earlier one. The phases take turns for R rounds
// (default 3); prints the median files per second of each and the ratio of (a) to the others. --job-only runs (a) alone (for profiling it).
#include "vlavclientd/Scanner.h"

#include "benchcommon/Clamd.h"
#include "benchcommon/Corpus.h"

#include "ServerProcess.h"
#include "vlavscantest/ScanServer.h"

#include "testing/TempRoot.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const Poco::Timespan RunLimit(3600, 0);

struct Figure {
    std::string name;
    double filesPerSecond = 0;
    std::string detail;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads every file once, so that each phase finds them in the page cache.
void readAll(const fs::path& folder)
{
    std::string buffer(65536, '\0');
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
            ;
    }
}

// Takes the job's messages as the daemon's command socket would, and counts them.
class CommandSink {
public:
    explicit CommandSink(const std::string& path)
    {
        if (m_listener.Bind(path, true) != 0 || m_listener.Listen(128) != 0)
            throw std::runtime_error("cannot listen on " + path);
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (!m_listener.Select(20))
                    continue;
                if (auto connection = m_listener.Accept()) {
                    std::string message;
                    connection->Read(message);
                    ++messages;
                }
            }
        });
    }
    ~CommandSink()
    {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<int> messages{0};

private:
    VELTRA::ServerSocket m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void freshScanServer(ScanTest::ScanServer& server, const VeltraTesting::TempRoot& root)
{
    if (server.Running())
        server.Stop();
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(root(std::string("/usr/local/share/.vlscancache.db") + suffix));
    if (!server.Start())
        throw std::runtime_error("vlavserver did not start: " + server.Errors());
}

Figure runScanJob(const fs::path& folder, const VeltraTesting::TempRoot& root)
{
    CommandSink daemon(root("/var/run/veltra/avclient"));
    auto job = std::make_shared<VELTRA::CombinedSetting>(std::vector<std::vector<std::string>>{
        VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys, VELTRA::JobStatusSettingKeys});
    job->setString(VELTRA::JobSettingKeys.at(0), "bench-job");
    job->setString(VELTRA::JobSettingKeys.at(25), folder.string());
    job->setEnum(VELTRA::ScanProfileSettingKeys.at(1), 7); // every engine, as the others use them
    Scanner scanner(root("/var/run/veltra/avclient"));
    const auto start = Clock::now();
    if (!scanner.fromJobSetting(job) || !scanner.start() || !scanner.wait(RunLimit))
        throw std::runtime_error("the scan job did not run");
    const double elapsed = seconds(Clock::now() - start);
    const auto counts = scanner.scanTask().runCounts();
    return {"daemon scan task (scan job)", counts.scanned / elapsed,
            std::to_string(counts.scanned) + " files, " + std::to_string(counts.infected) + " infected, " +
                std::to_string(counts.errors) + " errors"};
}

Figure runVlavclientc(const fs::path& folder, const VeltraTesting::TempRoot& root, int files)
{
    const auto start = Clock::now();
    ChildProcess client(VLAVCLIENTC_PROGRAM, {"-s", folder.string()}, root("/vlavclientc.out"), root("/vlavclientc.err"));
    const int status = client.wait(RunLimit);
    const double elapsed = seconds(Clock::now() - start);
    const std::string out = ReadFile(root("/vlavclientc.out"));
    const auto summary = out.find(" Files scanned.");
    std::string detail = "exit " + std::to_string(status);
    if (summary != std::string::npos) {
        const auto begin = out.rfind('\n', summary);
        detail += ", " + out.substr(begin == std::string::npos ? 0 : begin + 1, summary - begin - 1) + " files";
    }
    return {"vlavclientc -s", (files + 1) / elapsed, detail};
}

// One clamdscan run against a clamd of its own (so its cache starts empty).
Figure runClamdscan(const fs::path& folder, const VeltraTesting::TempRoot& root, int files, const std::string& clamd,
                    const std::string& clamdscan, bool multiscan)
{
    const fs::path home = root(multiscan ? "/clamd-multi" : "/clamd-plain");
    const VeltraBench::ClamdHome clamdHome = VeltraBench::PrepareClamd(home);
    const std::string& socket = clamdHome.socket;
    const std::string& config = clamdHome.config;
    ChildProcess daemon(clamd, {"--config-file=" + config}, (home / "clamd.out").string(),
                        (home / "clamd.err").string());
    const auto patience = Clock::now() + std::chrono::seconds(120);
    for (;;) {
        VELTRA::Socket probe;
        if (fs::exists(socket) && probe.Connect(socket) == 0)
            break;
        if (!daemon.running() || Clock::now() > patience)
            throw std::runtime_error("clamd did not open its socket");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> args = {"--config-file=" + config, "--no-summary", "--quiet"};
    if (multiscan)
        args.push_back("--multiscan");
    args.push_back(folder.string());
    const auto start = Clock::now();
    ChildProcess client(clamdscan, args, (home / "clamdscan.out").string(), (home / "clamdscan.err").string());
    const int status = client.wait(RunLimit);
    const double elapsed = seconds(Clock::now() - start);
    daemon.signal(SIGTERM);
    daemon.wait();
    // clamdscan ends with 1 when it found something.
    return {multiscan ? "clamdscan --multiscan" : "clamdscan", (files + 1) / elapsed,
            "exit " + std::to_string(status)};
}

} // namespace

int main(int argc, char** argv)
{
    int files = 20000;
    int rounds = 3;
    bool jobOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--job-only") {
            jobOnly = true;
        } else {
            std::cerr << "usage: scantask_bench [--files N] [--rounds R] [--job-only]" << std::endl;
            return 64;
        }
    }
    try {
        VeltraTesting::TempRoot root;
        const fs::path folder = root("/corpus");
        std::cout << "preparing " << files << " files and the EICAR file" << std::endl;
        VeltraBench::MakeCorpus(folder, files, 21, true);
        readAll(folder);
        ScanTest::ScanServer server(root);
        std::string clamd, clamdscan;
        const bool compare = !jobOnly && VeltraBench::FindClamd(clamd, clamdscan);

        // The scanners take turns, round after round, so that a load that comes and goes
        // on the machine falls on each of them alike; each figure is the median of its rounds.
        std::vector<std::vector<Figure>> runs;
        for (int round = 1; round <= rounds; ++round) {
            std::vector<Figure> figures;
            std::cout << "round " << round << " of " << rounds << ": scan job" << std::flush;
            freshScanServer(server, root);
            figures.push_back(runScanJob(folder, root));
            if (!jobOnly) {
                std::cout << ", vlavclientc" << std::flush;
                freshScanServer(server, root);
                figures.push_back(runVlavclientc(folder, root, files));
            }
            server.Stop();
            if (compare) {
                std::cout << ", clamdscan, clamdscan --multiscan" << std::flush;
                figures.push_back(runClamdscan(folder, root, files, clamd, clamdscan, false));
                figures.push_back(runClamdscan(folder, root, files, clamd, clamdscan, true));
            }
            std::cout << std::endl;
            runs.push_back(figures);
        }

        std::vector<Figure> medians;
        for (std::size_t i = 0; i < runs.front().size(); ++i) {
            std::vector<Figure> column;
            for (const auto& run : runs)
                column.push_back(run[i]);
            std::sort(column.begin(), column.end(),
                      [](const Figure& x, const Figure& y) { return x.filesPerSecond < y.filesPerSecond; });
            Figure median = column[column.size() / 2];
            median.detail += "; rounds " + std::to_string(static_cast<long>(column.front().filesPerSecond)) + ".." +
                             std::to_string(static_cast<long>(column.back().filesPerSecond));
            medians.push_back(median);
        }
        std::cout << "\n" << std::left << std::setw(30) << "scanner" << std::right << std::setw(12) << "files/s"
                  << std::setw(14) << "ours/this" << "   detail (median of " << rounds << " rounds)\n";
        for (const auto& f : medians) {
            std::cout << std::left << std::setw(30) << f.name << std::right << std::setw(12) << std::fixed
                      << std::setprecision(1) << f.filesPerSecond << std::setw(13) << std::setprecision(2)
                      << medians.front().filesPerSecond / f.filesPerSecond << "x   " << f.detail << "\n";
        }
        if (!compare && !jobOnly)
            std::cout << "clamd/clamdscan not installed (Debian package clamav-daemon): no comparison with them.\n";
        std::cout << "(ours/this above 1 means the daemon's scan task is faster)" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "benchmark failed: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
