// One ordinary user's best effort at growing root's report database, measured.
//
// Starts vlavclientd under a temporary installation root with its default settings (the
// storage run every 5 s, the default bounds of a user's rows) and has a process of uid
// 65534 (needs root) send, for S seconds (default 30), over the real command socket:
//   (a) file actions (JOBTASK of type 6, "delete" a file that is not there, no ProfileID)
//       every 50 ms with a JobFolders of 1,024,000 bytes, and as fast as one connection
//       goes with one of 4096 bytes (the longest a user's file action may name);
//   (b) REPORT lines under one on-demand scan id of his, each with a 30,000-byte path, as
//       fast as C connections (default 8) go.
// Meanwhile root reports R detections a second (default 200) under a scan of its own.
// Measures the growth of ScanReport.db, its -wal and -shm from before the flood until the
// storage run after it, the user's rows and root's (all of which must be stored).
#include "vlavclientdtest/DaemonTestSupport.h"

#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "testing/UserProcess.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr uid_t Attacker = 65534;
const std::string AttackersScan = "SOD-5a1e7c3b-9d24-4f6a-8b0e-2c7d9f1a3e55";

long long SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long long>(size);
}

struct Sizes {
    long long db, wal, shm;
    long long total() const { return db + wal + shm; }
};

Sizes Measure(const std::string& db) { return {SizeOf(db), SizeOf(db + "-wal"), SizeOf(db + "-shm")}; }

std::string Mib(long long bytes)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << bytes / 1048576.0 << " MiB";
    return text.str();
}

std::string Count(const std::string& db, const std::string& where)
{
    return VeltraTesting::SqlValueOf(db, "SELECT count(*) FROM ScanReport WHERE " + where);
}

std::string FileAction(int i, std::size_t pathBytes)
{
    const std::string path = "/gone/" + std::to_string(i) + "/" + std::string(pathBytes - 8, 'f');
    return "JOBTASK\n{\"IsLocalJob\":\"TRUE\",\"JobFolders\":\"" + path.substr(0, pathBytes) + "\",\"JobID\":\"fa-" +
           std::to_string(i) + "-" + std::to_string(pathBytes) +
           "\",\"JobType\":\"6\"}==VELTRA=COMBINATEDSETTING=VELTRA=={}==VELTRA=COMBINATEDSETTING=VELTRA=={}";
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 30;
    int connections = 8;
    int rootRate = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (arg == "--connections" && i + 1 < argc)
            connections = std::atoi(argv[++i]);
        else if (arg == "--root-rate" && i + 1 < argc)
            rootRate = std::atoi(argv[++i]);
        else {
            std::cerr << "usage: " << argv[0] << " [--seconds S] [--connections C] [--root-rate R]\n";
            return 64;
        }
    }
    if (seconds < 1 || connections < 1 || rootRate < 0 || ::geteuid() != 0) {
        std::cerr << "needs root, S >= 1, C >= 1, R >= 0\n";
        return 64;
    }

    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra", "/usr", "/usr/local", "/usr/local/share"})
        ::chmod(root(dir).c_str(), 0755);
    const std::string db = root("/usr/local/share/ScanReport.db");
    DaemonTest::Daemon daemon(root);
    if (!daemon.Start()) {
        std::cerr << "vlavclientd did not start\n";
        return 69;
    }
    const std::string socket = daemon.SocketPath();
    // A first report of root's: the database, its tables and its journal files are there.
    DaemonTest::Request(socket, "REPORT\nSOD-root-first\t/r/first\tINFECTED\tEngineA : /r/first : EICAR-Test-File");
    const auto ready = Clock::now() + std::chrono::seconds(60);
    while (Count(db, "FileName = '/r/first'") != "1") {
        if (Clock::now() > ready) {
            std::cerr << "the first row did not arrive\n";
            return 70;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const Sizes before = Measure(db);

    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    // The user's flood, in a process of his own with a thread per connection.
    VeltraTesting::UserProcess attacker(Attacker, [&](const std::function<void()>& go) {
        go();
        std::vector<std::thread> threads;
        std::atomic<int> next{0};
        threads.emplace_back([&] {
            for (int i = 0; Clock::now() < end; ++i) {
                DaemonTest::Request(socket, FileAction(i, 1024000));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; Clock::now() < end; ++i)
                DaemonTest::Request(socket, FileAction(i, 4096));
        });
        for (int c = 0; c < connections; ++c)
            threads.emplace_back([&] {
                while (Clock::now() < end) {
                    const std::string path = "/home/n/" + std::to_string(next++) + "/" + std::string(30000, 'p');
                    DaemonTest::Request(socket, "REPORT\n" + AttackersScan + "\t" + path +
                                                    "\tINFECTED\tEngineA : " + path + " : EICAR-Test-File");
                }
            });
        for (auto& thread : threads)
            thread.join();
        return 0;
    });
    // Root's own scan reports meanwhile.
    int rootSent = 0;
    for (auto due = start; Clock::now() < end && rootRate > 0; due += std::chrono::microseconds(1000000 / rootRate)) {
        std::this_thread::sleep_until(due);
        const std::string path = "/r/" + std::to_string(rootSent++);
        DaemonTest::Request(socket,
                            "REPORT\nSOD-root-scan\t" + path + "\tINFECTED\tEngineA : " + path + " : EICAR-Test-File");
    }
    attacker.wait();
    const double flooded = std::chrono::duration<double>(Clock::now() - start).count();
    // The last of it is stored by the next run: root's last report is its sign.
    DaemonTest::Request(socket, "REPORT\nSOD-root-scan\t/r/last\tINFECTED\tEngineA : /r/last : EICAR-Test-File");
    const auto settle = Clock::now() + std::chrono::seconds(60);
    while (Count(db, "FileName = '/r/last'") != "1" && Clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // One more run: the file actions queued last have run and their outcomes are stored.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const double measured = std::chrono::duration<double>(Clock::now() - start).count();
    const Sizes after = Measure(db);

    std::cout << std::fixed << std::setprecision(1) << "flood of uid " << Attacker << ": " << flooded
              << " s, measured after " << measured << " s\n"
              << "  ScanReport.db   " << Mib(before.db) << " -> " << Mib(after.db) << "\n"
              << "  -wal            " << Mib(before.wal) << " -> " << Mib(after.wal) << "\n"
              << "  -shm            " << Mib(before.shm) << " -> " << Mib(after.shm) << "\n"
              << "  growth          " << Mib(after.total() - before.total()) << " (db, -wal and -shm)\n"
              << "  his rows        " << Count(db, "FileName GLOB '/home/n/*'") << " reports, "
              << Count(db, "FileName GLOB '/gone/*'") << " file-action outcomes ("
              << Count(db, "FileName GLOB '/gone/*' AND length(FileName) > 4096") << " with a path over 4096 bytes)\n"
              << "  root's rows     " << Count(db, "ProfileID = 'SOD-root-scan' AND FileName GLOB '/r/[0-9]*'")
              << " of " << rootSent << " sent\n";
    return daemon.Terminate() == 0 ? 0 : 70;
}
