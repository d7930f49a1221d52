// onaccess_bench [--files N] [--rounds R] [--setting "key = value"]... [--without-clamonacc]   (as root)
//
// In a mount namespace of its own, on a fresh tmpfs that holds a temporary installation
// root, measures
//   (a) the time one open(2) of a clean 4 KiB file takes without protection, under a bare
//       fanotify listener that allows every open at once (onaccess_bare), under the least
//       on-access path that scans (onaccess_bare sending each first open to
//       vlavserver_bare, the least server of the scan protocol, and answering with its
//       reply), and under VLESClientDaemon with vlavserver (both stand-in engines): the
//       first open (scanned) and the next one (answered from the remembered verdict); N
//       files each (default 2000), unprotected files, the least path and ours in turns of
//       100 files, median and mean per open, and the added latency (beside the unprotected
//       opens of the same turns) against the bare listener's and the least path's;
//   (b) 8 writers creating, writing and reading back 2,500 files each (20,000 files) on the
//       protected folder, on a tmpfs nobody marks and on the least path's own tmpfs, R
//       rounds taking turns (default 3), median wall time of each and their ratios, and
//       the processor time per file of the writers, the listener (or daemon) and the scan
//       server; once under the bare listener too.
// Where clamonacc and clamd are installed, the same opens and one load run are measured
// under them too (prevention on, a one-signature database of our own, the descriptor passed
// to clamd).
// --setting adds a line to the scan server's shared profile file (for example
// "ScanCacheClient.Type = 1" for the memory scan cache instead of the default SQLite one).
#include "benchcommon/Corpus.h"
#include "benchcommon/ProcessorTime.h"

#include "ServerProcess.h"
#include "vlavscantest/ScanServer.h"
#include "vlesclientdtest/OnAccess.h"
#include "vlesclientdtest/Writers.h"

#include "testing/TempRoot.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace OnAccessTest;

namespace {

struct Latency {
    double medianUs = 0;
    double meanUs = 0;
};

void MeasureInto(const std::vector<std::string>& files, std::size_t from, std::size_t to, std::vector<double>& us)
{
    for (std::size_t i = from; i < to && i < files.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        const auto end = std::chrono::steady_clock::now();
        if (fd >= 0)
            ::close(fd);
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
}

Latency Summarise(std::vector<double> us)
{
    Latency latency;
    double sum = 0;
    for (double v : us)
        sum += v;
    latency.meanUs = us.empty() ? 0 : sum / us.size();
    std::sort(us.begin(), us.end());
    latency.medianUs = us.empty() ? 0 : us[us.size() / 2];
    return latency;
}

Latency Measure(const std::vector<std::string>& files)
{
    std::vector<double> us;
    us.reserve(files.size());
    MeasureInto(files, 0, files.size(), us);
    return Summarise(std::move(us));
}

// Corpora opened in turns of `block` files, so that a machine busy with other work loads
// them all alike.
std::vector<Latency> MeasureInTurns(const std::vector<const std::vector<std::string>*>& corpora,
                                    std::size_t block = 100)
{
    std::vector<std::vector<double>> us(corpora.size());
    std::size_t most = 0;
    for (const auto* corpus : corpora)
        most = std::max(most, corpus->size());
    for (std::size_t from = 0; from < most; from += block)
        for (std::size_t c = 0; c < corpora.size(); ++c)
            MeasureInto(*corpora[c], from, from + block, us[c]);
    std::vector<Latency> latencies;
    for (auto& values : us)
        latencies.push_back(Summarise(std::move(values)));
    return latencies;
}

double Added(const Latency& latency, const Latency& baseline)
{
    return std::max(latency.medianUs - baseline.medianUs, 0.001);
}

void Print(const char* name, const Latency& latency, const Latency& baseline)
{
    std::printf("  %-34s median %8.1f us  mean %8.1f us  added (median) %8.1f us\n", name, latency.medianUs,
                latency.meanUs, latency.medianUs - baseline.medianUs);
}

bool WaitForLine(const std::string& file, const std::string& line)
{
    for (int i = 0; i < 4000; ++i) {
        if (ReadFile(file).find(line) != std::string::npos)
            return true;
        // Waiting for another process to start: nothing to be woken by.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string FindProgram(const std::string& name)
{
    for (const char* folder : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"})
        if (fs::exists(fs::path(folder) / name))
            return (fs::path(folder) / name).string();
    return {};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// clamd with clamonacc in front of it, watching one folder with prevention on. clamd runs
// as root and is handed each file's descriptor (--fdpass), so it never opens a file in the
// watched folder itself; clamonacc insists on a user exclusion all the same, which names
// a uid that opens nothing there. The database is one signature of our own for a marker
// text, enough for clamd to start and for the check that prevention is in force.
class ClamOnAccess {
public:
    ClamOnAccess(const VeltraTesting::TempRoot& root, const std::string& watched)
        : m_root(root), m_marker(watched + "/clam-marker")
    {
        fs::create_directories(root("/clam/db"));
        fs::create_directories(root("/clam/tmp"));
        root.writeFile("/clam/db/bench.ndb", "Veltra.Bench.Marker:0:*:" + Hex(kMarker) + "\n");
        root.writeFile("/clam/clamd.conf", "LocalSocket " + root("/clam/clamd.sock") + "\n" +
                                               "DatabaseDirectory " + root("/clam/db") + "\n" +
                                               "TemporaryDirectory " + root("/clam/tmp") + "\n" +
                                               "LogFile " + root("/clam/clamd.log") + "\n" +
                                               "Foreground yes\n"
                                               "OnAccessIncludePath " + watched + "\n" +
                                               "OnAccessPrevention yes\n"
                                               "OnAccessMaxThreads 20\n"
                                               "OnAccessExcludeUID 65533\n");
        WriteFile(m_marker, kMarker);
    }
    ~ClamOnAccess() { Stop(); }

    static bool Installed() { return !FindProgram("clamonacc").empty() && !FindProgram("clamd").empty(); }

    // Starts both and waits until the marker file's open is refused: only then are the
    // marks in place and clamd answering.
    bool Start(std::string& errors)
    {
        const std::string conf = m_root("/clam/clamd.conf");
        m_clamd = std::make_unique<ChildProcess>(FindProgram("clamd"), std::vector<std::string>{"-c", conf},
                                                 m_root("/clam/clamd.out"), m_root("/clam/clamd.err"));
        m_onacc = std::make_unique<ChildProcess>(
            FindProgram("clamonacc"),
            std::vector<std::string>{"-F", "-c", conf, "--fdpass", "--wait", "-l", m_root("/clam/onacc.log")},
            m_root("/clam/onacc.out"), m_root("/clam/onacc.err"));
        for (int i = 0; i < 6000; ++i) {
            const int fd = ::open(m_marker.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == EPERM)
                return true;
            if (fd >= 0)
                ::close(fd);
            if (!m_clamd->running() || !m_onacc->running())
                break;
            // Waiting for two other processes to start: nothing to be woken by.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        errors = ReadFile(m_root("/clam/clamd.err")) + ReadFile(m_root("/clam/onacc.err")) +
                 ReadFile(m_root("/clam/onacc.log"));
        return false;
    }

    void Stop()
    {
        for (auto* child : {&m_onacc, &m_clamd}) {
            if (*child) {
                (*child)->signal(SIGTERM);
                (*child)->wait(Poco::Timespan(30, 0));
                child->reset();
            }
        }
    }

private:
    static constexpr const char* kMarker = "VELTRA-BENCH-MARKER";

    static std::string Hex(const std::string& text)
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : text) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    }

    const VeltraTesting::TempRoot& m_root;
    std::string m_marker;
    std::unique_ptr<ChildProcess> m_clamd;
    std::unique_ptr<ChildProcess> m_onacc;
};

std::vector<std::string> WriterFolders(const VeltraTesting::TempRoot& root, const std::string& base)
{
    std::vector<std::string> folders;
    for (int w = 0; w < 8; ++w) {
        folders.push_back(root(base + "/writer" + std::to_string(w)));
        fs::create_directories(folders.back());
    }
    return folders;
}

// A tmpfs of its own at `folder` (marks cover whole mounts), unmounted with this object.
class OwnTmpfs {
public:
    explicit OwnTmpfs(const std::string& folder) : m_folder(folder)
    {
        fs::create_directories(folder);
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=512m,mode=0755") == 0;
        if (!m_mounted)
            std::fprintf(stderr, "cannot mount a tmpfs at %s: %s\n", folder.c_str(), std::strerror(errno));
    }
    ~OwnTmpfs()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// The least on-access path that scans: vlavserver_bare and onaccess_bare sending it each
// first open below `folder`.
class LeastPath {
public:
    LeastPath(const VeltraTesting::TempRoot& root, const std::string& folder) : m_root(root), m_folder(folder) {}
    ~LeastPath() { Stop(); }

    bool Start()
    {
        const std::string socket = m_root("/least.sock");
        m_server = std::make_unique<ChildProcess>(VLAVSERVER_BARE_PROGRAM, std::vector<std::string>{socket, "8"},
                                                  m_root("/least-server.out"), m_root("/least-server.err"));
        if (!WaitUntilAccepting(socket))
            return false;
        m_listener = std::make_unique<ChildProcess>(ONACCESS_BARE_PROGRAM, std::vector<std::string>{m_folder, socket},
                                                    m_root("/least.out"), m_root("/least.err"));
        return WaitForLine(m_root("/least.out"), "ready");
    }
    std::string Errors() const { return ReadFile(m_root("/least-server.err")) + ReadFile(m_root("/least.err")); }
    pid_t ListenerPid() const { return m_listener ? m_listener->pid() : -1; }
    pid_t ServerPid() const { return m_server ? m_server->pid() : -1; }
    void Stop()
    {
        for (auto* child : {&m_listener, &m_server}) {
            if (*child) {
                (*child)->signal(SIGTERM);
                (*child)->wait(Poco::Timespan(30, 0));
                child->reset();
            }
        }
    }

private:
    const VeltraTesting::TempRoot& m_root;
    std::string m_folder;
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_listener;
};

// Processor time one load run cost, per file: the writers' (with what the kernel does
// for their opens and closes), the listener's and the scan server's.
struct LoadCost {
    double writersUs = 0;
    double listenerUs = 0;
    double serverUs = 0;
    double TotalUs() const { return writersUs + listenerUs + serverUs; }
};

constexpr int FilesPerWriter = 2500;

bool LoadRun(const VeltraTesting::TempRoot& root, const std::string& base, WritersResult& result,
             LoadCost* cost = nullptr, pid_t listener = -1, pid_t server = -1)
{
    const std::vector<std::string> folders = WriterFolders(root, base);
    const double writers = VeltraBench::EndedChildrenProcessorSeconds();
    const double listening = listener > 0 ? VeltraBench::ProcessorSeconds(listener) : 0;
    const double serving = server > 0 ? VeltraBench::ProcessorSeconds(server) : 0;
    result = RunWriters(folders, FilesPerWriter, 600);
    if (cost) {
        const double perFile = 1e6 / double(folders.size() * FilesPerWriter);
        cost->writersUs = (VeltraBench::EndedChildrenProcessorSeconds() - writers) * perFile;
        cost->listenerUs = listener > 0 ? (VeltraBench::ProcessorSeconds(listener) - listening) * perFile : 0;
        cost->serverUs = server > 0 ? (VeltraBench::ProcessorSeconds(server) - serving) * perFile : 0;
    }
    return result.finished && result.failures == 0;
}

void PrintCost(const char* name, const char* listener, const LoadCost& cost)
{
    std::printf("    %-26s writers %5.0f us, %s %5.0f us, scan server %5.0f us; all %5.0f us\n", name, cost.writersUs,
                listener, cost.listenerUs, cost.serverUs, cost.TotalUs());
}

void PrintLoad(const char* name, const WritersResult& run)
{
    std::printf("    %-26s %6.2f s (slowest open %6.1f ms; writing %5.2f s with %5.2f s in opens, reading back %5.2f s "
                "with %5.2f s in opens)\n",
                name, run.wallSeconds, double(run.slowestOpenNs) / 1e6, double(run.slowestPassNs[0]) / 1e9,
                double(run.openNs[0]) / 8e9, double(run.slowestPassNs[1]) / 1e9, double(run.openNs[1]) / 8e9);
}

int Run(int files, int rounds, const std::string& settings, bool withClam)
{
    VeltraTesting::TempRoot root;
    ScanTest::ScanServer server(root, settings);
    root.writeFile("/etc/veltra/SOA.profile", "");
    if (!server.Start()) {
        std::fprintf(stderr, "vlavserver did not start: %s\n", server.Errors().c_str());
        return 70;
    }
    const std::vector<std::string> corpus = VeltraBench::MakeCorpus(root("/data/latency"), files, 26, false);
    Measure(corpus); // into the page cache
    const Latency bare0 = Measure(corpus);

    Latency bare;
    WritersResult bareLoad;
    {
        ChildProcess listener(ONACCESS_BARE_PROGRAM, {root("/data")}, root("/bare.out"), root("/bare.err"));
        if (!WaitForLine(root("/bare.out"), "ready")) {
            std::fprintf(stderr, "onaccess_bare did not start: %s\n", ReadFile(root("/bare.err")).c_str());
            return 70;
        }
        bare = Measure(corpus);
        // What fanotify alone costs the load: every open waits for a listener that looks at
        // nothing.
        bareLoad = RunWriters(WriterFolders(root, "/data/bareload"), FilesPerWriter, 600);
        listener.signal(SIGTERM);
        listener.wait();
    }

    // The least path and the unprotected runs get tmpfs mounts of their own: the marks
    // cover whole mounts, so on the protected one every open would still raise an event
    // for the daemon to pass.
    const OwnTmpfs leastMount(root("/least"));
    const OwnTmpfs plainMount(root("/plain"));
    if (!leastMount.Mounted() || !plainMount.Mounted())
        return 69;
    const std::vector<std::string> leastCorpus = VeltraBench::MakeCorpus(root("/least/latency"), files, 27, false);
    Measure(leastCorpus); // into the page cache, before anything marks the mount
    // Unprotected opens taken in turns with the protected ones: what a protected open adds
    // is measured against the machine as it is at that moment.
    const std::vector<std::string> plainCorpus = VeltraBench::MakeCorpus(root("/plain/latency"), files, 28, false);
    Measure(plainCorpus);
    LeastPath least(root, root("/least"));
    if (!least.Start()) {
        std::fprintf(stderr, "the least on-access path did not start: %s\n", least.Errors().c_str());
        return 70;
    }
    EsDaemon daemon(root);
    if (!daemon.Start()) {
        std::fprintf(stderr, "VLESClientDaemon did not start: %s\n", daemon.Errors().c_str());
        return 70;
    }
    std::printf("Open latency, %d clean files of 4 KiB on tmpfs (unprotected, the least path and ours in turns):\n",
                files);
    Print("unprotected (alone)", bare0, bare0);
    Print("bare fanotify listener", bare, bare0);
    {
        // Let go before the opens are measured: the process holding the control connection
        // is the client daemon to the on-access daemon, whose opens are never held.
        ControlClient client(daemon.ControlSocket());
        if (!client.WaitForStatus(3)) {
            std::fprintf(stderr, "protection did not start: %s\n", daemon.Log().c_str());
            return 70;
        }
    }
    for (int i = 0; i < 4000 && daemon.Log().find("are held again") == std::string::npos; ++i)
        // Waiting for the daemon to see the connection end: nothing to be woken by.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<Latency> firsts = MeasureInTurns({&plainCorpus, &leastCorpus, &corpus});
    const std::vector<Latency> agains = MeasureInTurns({&plainCorpus, &leastCorpus, &corpus});
    const Latency &plainFirst = firsts[0], &leastFirst = firsts[1], &first = firsts[2];
    const Latency &plainAgain = agains[0], &leastAgain = agains[1], &cached = agains[2];
    Print("unprotected, beside the first opens", plainFirst, plainFirst);
    Print("least on-access path, first open", leastFirst, plainFirst);
    Print("VLESClientDaemon, first open", first, plainFirst);
    Print("unprotected, beside the next opens", plainAgain, plainAgain);
    Print("least on-access path, next open", leastAgain, plainAgain);
    Print("VLESClientDaemon, remembered verdict", cached, plainAgain);
    const double bareAdded = Added(bare, bare0);
    std::printf("  first open, added latency: %.2fx the least path's, %.1fx the bare listener's; remembered %.2fx the "
                "bare listener's\n",
                Added(first, plainFirst) / Added(leastFirst, plainFirst), Added(first, plainFirst) / bareAdded,
                Added(cached, plainAgain) / bareAdded);

    std::printf("20,000 files (8 writers x 2,500: create, write, read back), %d rounds in turns:\n", rounds);
    std::vector<double> unprotectedSeconds, leastSeconds, protectedSeconds;
    std::vector<LoadCost> leastCosts, protectedCosts;
    for (int round = 0; round < rounds; ++round) {
        const std::string suffix = std::to_string(round);
        WritersResult unprotectedRun, leastRun, protectedRun;
        LoadCost leastCost, protectedCost;
        if (!LoadRun(root, "/plain/" + suffix, unprotectedRun) ||
            !LoadRun(root, "/least/load" + suffix, leastRun, &leastCost, least.ListenerPid(), least.ServerPid()) ||
            !LoadRun(root, "/data/load" + suffix, protectedRun, &protectedCost, daemon.Pid(), server.Pid())) {
            std::fprintf(stderr, "a load run failed\n");
            return 70;
        }
        leastCosts.push_back(leastCost);
        protectedCosts.push_back(protectedCost);
        unprotectedSeconds.push_back(unprotectedRun.wallSeconds);
        leastSeconds.push_back(leastRun.wallSeconds);
        protectedSeconds.push_back(protectedRun.wallSeconds);
        std::printf("  round %d:\n", round + 1);
        PrintLoad("unprotected", unprotectedRun);
        PrintLoad("least on-access path", leastRun);
        PrintLoad("VLESClientDaemon", protectedRun);
        std::printf("   processor time per file:\n");
        PrintCost("least on-access path", "listener", leastCost);
        PrintCost("VLESClientDaemon", "daemon  ", protectedCost);
    }
    least.Stop();
    const double plain = Median(unprotectedSeconds);
    const double leastMedian = Median(leastSeconds);
    const double guarded = Median(protectedSeconds);
    std::printf("  median: unprotected %.2f s, least on-access path %.2f s, protected %.2f s; protected %.2fx the least "
                "path, %.2fx unprotected\n",
                plain, leastMedian, guarded, guarded / leastMedian, guarded / plain);
    // Where the protected run's extra time goes: the load keeps both cores busy, so its wall
    // time follows the processor time all three parts take.
    auto medianOf = [](const std::vector<LoadCost>& costs, double (*part)(const LoadCost&)) {
        std::vector<double> values;
        for (const auto& cost : costs)
            values.push_back(part(cost));
        return Median(values);
    };
    struct Part {
        const char* name;
        double (*of)(const LoadCost&);
    };
    const Part parts[] = {{"writers", [](const LoadCost& c) { return c.writersUs; }},
                          {"daemon / listener", [](const LoadCost& c) { return c.listenerUs; }},
                          {"scan server", [](const LoadCost& c) { return c.serverUs; }},
                          {"all", [](const LoadCost& c) { return c.TotalUs(); }}};
    std::printf("  processor time per file (medians), ours beside the least path's:");
    for (const Part& part : parts) {
        const double ours = medianOf(protectedCosts, part.of);
        const double theirs = medianOf(leastCosts, part.of);
        std::printf("%s %s %.0f / %.0f us (%.2fx)", &part == parts ? "" : ",", part.name, ours, theirs, ours / theirs);
    }
    std::printf("\n");
    if (bareLoad.finished && !bareLoad.failures)
        std::printf("  under the bare fanotify listener (once): %.2f s, %.2fx the unprotected median\n",
                    bareLoad.wallSeconds, bareLoad.wallSeconds / plain);
    daemon.Stop();

    if (!withClam)
        return 0;
    if (!ClamOnAccess::Installed()) {
        std::printf("clamonacc: not installed (Debian package clamav-daemon); ours alone\n");
        return 0;
    }
    // The same files, which clamd has not scanned yet.
    std::printf("clamonacc with clamd (prevention on, descriptor passed):\n");
    ClamOnAccess clam(root, root("/data"));
    std::string errors;
    if (!clam.Start(errors)) {
        std::fprintf(stderr, "clamonacc did not start: %s\n", errors.c_str());
        return 70;
    }
    const std::vector<Latency> clamFirsts = MeasureInTurns({&plainCorpus, &corpus});
    const std::vector<Latency> clamAgains = MeasureInTurns({&plainCorpus, &corpus});
    Print("clamonacc, first open", clamFirsts[1], clamFirsts[0]);
    Print("clamonacc, second open", clamAgains[1], clamAgains[0]);
    std::printf("  first open, added latency: ours %.2fx clamonacc's (below 1: ours adds less)\n",
                Added(first, plainFirst) / Added(clamFirsts[1], clamFirsts[0]));
    const WritersResult clamRun = RunWriters(WriterFolders(root, "/data/clamload"), FilesPerWriter, 600);
    if (!clamRun.finished || clamRun.failures) {
        std::fprintf(stderr, "the load run under clamonacc failed\n");
        return 70;
    }
    std::printf("  20,000 files: %.2f s (slowest open %.1f ms), %.2fx the unprotected median; ours %.2fx\n",
                clamRun.wallSeconds, double(clamRun.slowestOpenNs) / 1e6, clamRun.wallSeconds / plain,
                guarded / plain);
    clam.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int files = 2000;
    int rounds = 3;
    std::string settings;
    bool withClam = true;
    for (int i = 1; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--without-clamonacc") == 0) {
            withClam = false;
            --i;
        } else if (i + 1 == argc) {
            std::fprintf(stderr, "%s needs a value\n", argv[i]);
            return 64;
        } else if (std::strcmp(argv[i], "--files") == 0) {
            files = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--setting") == 0) {
            settings += std::string(argv[i + 1]) + "\n";
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 64;
        }
    }
    if (files < 1 || rounds < 1) {
        std::fprintf(stderr, "--files and --rounds take a number above 0\n");
        return 64;
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "onaccess_bench needs root (fanotify permission events, a private mount)\n");
        return 77;
    }
    // Marks go only on a tmpfs of our own that nobody else sees.
    const VeltraTesting::TempDir base;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", base.path().c_str(), "tmpfs", 0, "size=1g,mode=0755") != 0) {
        std::fprintf(stderr, "cannot make a private tmpfs: %s\n", std::strerror(errno));
        return 69;
    }
    ::setenv("TMPDIR", base.path().c_str(), 1);
    const int rc = Run(files, rounds, settings, withClam);
    ::umount2(base.path().c_str(), MNT_DETACH);
    return rc;
}
