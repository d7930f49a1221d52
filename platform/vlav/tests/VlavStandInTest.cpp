// The stand-in engine library as the own-engine plug-in drives it: loaded with dlopen,
// scanning files of a temporary folder through its calling interface.
#include "vlav/VLAV.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Holds its own copy of the message, because the pointers in ScanData lead to strings that live
// only for the duration of the callback.
struct Report {
    VLAV::VLAVStatus status;
    std::string message;
};

// The context is the vector that scanFile passed to the scan. Returning true lets the scan go on;
// false at StatusProgress would end it with ScanAborted.
bool onScan(VLAV::VLAVStatus status, VLAV::ScanData* data, void* context, bool&)
{
    static_cast<std::vector<Report>*>(context)->push_back({status, data && data->message ? data->message : ""});
    return true;
}

// Owns the dlopen handle and the entry points looked up in it, which may be called only while this
// object lives.
class Library {
public:
    Library()
    {
        m_handle = ::dlopen(VLAV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(::dlerror());
        initialize = sym<VLAVInitialize_t>("VLAVInitialize");
        scan = sym<VLAVScanFile_t>("VLAVScanFile");
        setCallback = sym<VLAVSetCallback_t>("VLAVSetCallback");
        release = sym<VLAVRelease_t>("VLAVRelease");
    }
    ~Library()
    {
        // Must come before dlclose, since the pointer leads into the library. It also clears the
        // engine's process-wide state, so no callback or database carries over to the next test
        // even if the library stays mapped.
        release();
        ::dlclose(m_handle);
    }

    VLAVInitialize_t initialize{};
    VLAVScanFile_t scan{};
    VLAVSetCallback_t setCallback{};
    VLAVRelease_t release{};

private:
    template <class F> F sym(const char* name)
    {
        void* p = ::dlsym(m_handle, name);
        // Throws at once, so a missing entry point is named here instead of crashing later as a
        // call through a null pointer.
        if (!p)
            throw std::runtime_error(std::string("missing ") + name);
        return reinterpret_cast<F>(p);
    }
    void* m_handle = nullptr;
};

// Peak resident memory of this process in KiB since the last reset.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is six characters long; stol skips the blanks after it and stops at the unit.
        // Without such a line the result is -1.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux lower the peak to the current resident size. The flush
// forces the write out, so a refusal shows in the stream state.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Gives each test its own folder with a one-signature database. The library is declared last and
// so is released before the folder goes away.
class StandIn : public testing::Test {
protected:
    void SetUp() override
    {
        // The temporary stream closes at the end of the statement, so the database is complete on
        // disk before initialize reads it. In the SIG line the name ends at the first blank and
        // the rest is the marker.
        std::ofstream(dir / "vlav.vdb") << "VLAVDB\nVersion=1\nSIG Test.Marker VLTEST-MARKER-0123456789\n";
        ASSERT_EQ(lib.initialize(dir.path().c_str()), VLAV::Success);
        lib.setCallback(&onScan);
    }

    // The scan calls back on this thread before it returns, so the local vector can serve as
    // context.
    std::vector<Report> scanFile(const std::string& path, VLAV::VLAVError expected = VLAV::Success)
    {
        std::vector<Report> reports;
        EXPECT_EQ(lib.scan(path.c_str(), &reports), expected) << path;
        return reports;
    }

    // Keeps report order: the test file's detection comes first, then signatures in database
    // order.
    static std::vector<std::string> detections(const std::vector<Report>& reports)
    {
        std::vector<std::string> names;
        for (const auto& r : reports) {
            if (r.status == VLAV::StatusInfected)
                names.push_back(r.message);
        }
        return names;
    }

    VeltraTesting::TempDir dir;
    Library lib;
};

using Names = std::vector<std::string>;

TEST_F(StandIn, FindsTheTestFileAndMarkersAcrossItsReadBlocks)
{
    const std::string eicar = VeltraTesting::EicarString();
    const std::string marker = "VLTEST-MARKER-0123456789";
    // The larger file has 68 + 100 + 1 = 169 bytes, above the 128 allowed for a test file, so it
    // yields nothing. The split marker starts at 65526: 10 of its 24 bytes end the first 64 KiB
    // block and 14 open the next, so it is found only because the scan keeps the last 23 bytes of
    // its window.
    struct Case {
        std::string name;
        std::string content;
        Names expected;
    } cases[] = {
        {"test file", eicar, {"EICAR-Test-File"}},
        {"test file and blanks", eicar + "  \r\n", {"EICAR-Test-File"}},
        {"test file in a larger file", eicar + std::string(100, ' ') + "x", {}},
        {"marker across two blocks", std::string(64 * 1024 - 10, 'a') + marker + "tail", {"Test.Marker"}},
        {"marker at the end of a large file", std::string(300 * 1024, 'b') + marker, {"Test.Marker"}},
        {"clean", std::string(200 * 1024, 'c'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "object", std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(detections(scanFile(dir / "object")), c.expected);
    }
}

// A large file is read block by block: scanning it does not take its size in memory.
TEST_F(StandIn, ScansALargeFileWithoutHoldingItInMemory)
{
    constexpr off_t Size = 512LL * 1024 * 1024;
    // Placed at the very end of the file, so it is found only if the scan reads all the way
    // through.
    const std::string marker = "VLTEST-MARKER-0123456789";
    const std::string path = dir / "large";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Sparse: the file takes no room on disk, only its end is written.
        ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), Size - static_cast<off_t>(marker.size())),
                  static_cast<ssize_t>(marker.size()));
        ::close(fd);
    }
    // Reset after the file is made and just before measuring, so earlier peaks cannot hide what
    // the scan takes.
    if (!resetPeak())
        GTEST_SKIP() << "the peak memory of this process cannot be reset here";
    const long before = peakKiB();
    EXPECT_EQ(detections(scanFile(path)), Names{"Test.Marker"});
    // The limit is 64 MiB in KiB, an eighth of the file, while the scan reads through a block of
    // 64 KiB; holding the file whole would clearly exceed it.
    EXPECT_LT(peakKiB() - before, 64 * 1024) << "KiB taken while scanning a file of 512 MiB";
}

// Only regular files are read (block devices only as boot devices): a FIFO in a file's
// place is refused at once instead of waiting for a writer.
TEST_F(StandIn, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The missing path fails in open; the FIFO, the folder and the character device can be opened
    // but fail the type check that follows. Both ways end in FileNotReadable.
    for (const std::string& path : {fifo, dir.path(), std::string("/dev/null"), dir / "missing"}) {
        SCOPED_TRACE(path);
        auto reports = scanFile(path, VLAV::FileNotReadable);
        // The reports themselves are not empty: a progress and a problem status arrive before the
        // scan gives up.
        EXPECT_TRUE(detections(reports).empty());
    }
}

} // namespace
