/*
 * Loads a separate copy of the core for each test and drives it through the entry points found
 * with dlsym. A Recorder serves as scan context and as file context: onUpdate notes what the core
 * reports and returns prepared answers, while the cb functions serve the object's bytes from
 * memory. The usual order is start(), newInstance(), the callback and context options, the scan,
 * deleteInstance() and uninit(). The core keeps plain pointers to the Recorder and the callback
 * record, so both must outlive the scans that use them.
 */
#include "bdcore/BDCoreApi.h"
#include "bdcore/BDCoreStandIn.h"
#include "testing/TempRoot.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace BDCore;

// A private copy of the core library in its own folder (so every test gets a
// fresh core with its own ini file), opened with dlopen.
class CoreCopy {
public:
    // The ini text only has to be there before start(), because the core reads it in CoreInitEx.
    // Empty text writes no file and leaves the core with its defaults.
    explicit CoreCopy(const std::string& ini = {})
    {
        if (!ini.empty())
            write(m_dir / BDCORE_STANDIN_INI, ini);
        m_path = m_dir / "bdcore.so";
        // dlopen hands out the library already loaded when it is given the same file again, so
        // only a copy has global state of its own.
        Poco::File(BDCORE_LIBRARY).copyTo(m_path);
        m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(::dlerror());
        initEx = sym<CoreInitExFn>("CoreInitEx");
        uninit = sym<CoreUninitFn>("CoreUninit");
        newInstance = sym<CoreNewInstanceFn>("CoreNewInstance");
        deleteInstance = sym<CoreDeleteInstanceFn>("CoreDeleteInstance");
        set = sym<CoreSetFn>("CoreSet");
        get = sym<CoreGetFn>("CoreGet");
        stats = sym<BDCoreStandInStatisticsFn>("BDCoreStandInStatistics");
    }
    // After this the entry points and any text the core handed out are gone.
    ~CoreCopy()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }

    // Fills the record as CoreInitEx wants it. The record holds only pointers, so the folder
    // string has to live until the call returns.
    int32_t start()
    {
        BDCoreInitRecord rec{};
        rec.size = sizeof(rec);
        rec.useUtf8 = 1;
        std::string folder = m_dir.path() + "/";
        rec.pluginsPath = folder.c_str();
        rec.corePath = m_path.c_str();
        rec.noPluginsHtm = 1;
        rec.value56 = 1024;
        return initEx(&rec);
    }

    // Counts for this copy of the core alone.
    BDCoreStandInStats counters() const
    {
        BDCoreStandInStats s{};
        stats(&s);
        return s;
    }

    static void write(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

    std::string file(const std::string& name) const { return m_dir / name; }

    CoreInitExFn initEx{};
    CoreUninitFn uninit{};
    CoreNewInstanceFn newInstance{};
    CoreDeleteInstanceFn deleteInstance{};
    CoreSetFn set{};
    CoreGetFn get{};
    BDCoreStandInStatisticsFn stats{};

private:
    // Throws when an entry point is missing, so the test fails with its name instead of calling a
    // null pointer later.
    template <class F> F sym(const char* name)
    {
        void* p = ::dlsym(m_handle, name);
        if (!p)
            throw std::runtime_error(std::string("missing ") + name);
        return reinterpret_cast<F>(p);
    }

    VeltraTesting::TempDir m_dir;
    std::string m_path;
    void* m_handle = nullptr;
};

// A copy of what one detection entry said, since the entry itself is valid only during the
// callback.
struct Finding {
    int32_t status;
    uint32_t flags;
    std::string name;
    bool operator==(const Finding&) const = default;
};

// Scan context used by the tests: records what the core reports and serves
// file content from memory for the callback mode.
struct Recorder {
    std::vector<Finding> findings;
    int progressCalls = 0;
    // The answers onUpdate gives to detections and to progress calls.
    uint32_t answerDetection = CallbackContinue;
    uint32_t answerProgress = CallbackContinue;
    std::string content;
    // Offset and requested length of each successful read, in order.
    std::vector<std::pair<uint64_t, uint32_t>> reads;
    bool failOpen = false;
    bool failRead = false;
    bool opened = false;
    int closes = 0;
    // Runs when the core reports a detection, before the answer goes back.
    std::function<void()> onDetection;
};

uint32_t onUpdate(uint32_t code, __ObjectInfoEntry* e)
{
    // The recorder is reached through the entry's context, so OptScanContext must be set before a
    // scan that uses this callback.
    auto* r = static_cast<Recorder*>(e->context);
    if (code == ProgressCode) {
        ++r->progressCalls;
        return r->answerProgress;
    }
    r->findings.push_back({e->status, e->flags, e->detectionName ? e->detectionName : ""});
    if (r->onDetection)
        r->onDetection();
    // The report of a repair is answered with "continue", whatever answer the test prepared for
    // detections.
    return e->status == StatusCured ? CallbackContinue : r->answerDetection;
}

uint32_t cbOpen(void* c)
{
    auto* r = static_cast<Recorder*>(c);
    r->opened = !r->failOpen;
    // Any value except 0 counts as failure for the core.
    return r->failOpen ? 0xFFFFFFFFu : 0;
}
uint32_t cbClose(void* c)
{
    ++static_cast<Recorder*>(c)->closes;
    return 0;
}
uint32_t cbSize(uint32_t* low, uint32_t* high, void* c)
{
    uint64_t n = static_cast<Recorder*>(c)->content.size();
    *low = static_cast<uint32_t>(n);
    *high = static_cast<uint32_t>(n >> 32);
    return 0;
}
// A repair arrives here as size 0 and empties the content.
uint32_t cbSetSize(uint32_t low, uint32_t high, void* c)
{
    static_cast<Recorder*>(c)->content.resize((static_cast<uint64_t>(high) << 32) | low);
    return 0;
}
uint32_t cbRead(void* buf, uint32_t low, uint32_t high, uint32_t len, uint32_t* done, void* c)
{
    auto* r = static_cast<Recorder*>(c);
    if (r->failRead)
        return 0xFFFFFFFFu;
    uint64_t off = (static_cast<uint64_t>(high) << 32) | low;
    // A read past the end gives 0 bytes, and the last one gives what is left: with 5000 bytes of
    // content, a read at 4096 gives 904.
    uint64_t n = off >= r->content.size() ? 0 : std::min<uint64_t>(len, r->content.size() - off);
    std::memcpy(buf, r->content.data() + off, n);
    *done = static_cast<uint32_t>(n);
    // Notes the length asked for, not the one delivered, so the test can see that whole blocks
    // were requested.
    r->reads.emplace_back(off, len);
    return 0;
}

// The write callback stays null, as the core repairs through the size alone. The caller has to
// keep the returned record, because the core stores its address.
bdcback64_t callbacks()
{
    bdcback64_t cb{};
    cb.size = sizeof(cb);
    cb.openFile = cbOpen;
    cb.closeFile = cbClose;
    cb.readFile64 = cbRead;
    cb.getFileSize64 = cbSize;
    cb.setFileSize64 = cbSetSize;
    return cb;
}

// These must match the core's pattern list in status, flags and name.
const Finding Eicar{StatusInfected, 0, "EICAR-Test-File"};
const Finding Susp{StatusSuspicious, 0, "VLTEST-SUSP"};
const Finding Pup{StatusInfected, 0x2000, "VLTEST-PUP"};

// The label becomes part of the test name, so it may hold only letters, digits and underscores and
// must be unique.
struct ContentCase {
    const char* label;
    std::string content;
    std::vector<Finding> expected;
};

// GoogleTest finds this by argument type and prints the label instead of thousands of content
// bytes.
void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.label;
}

// The filler lengths place the patterns around the 4096-byte blocks: 4096 - 30 leaves 30 bytes of
// the test string in the first block, 8200 starts it 8 bytes into the third, and 4093 leaves just
// "VLT" in the first. The "all" case expects the order of the core's list, not that of the
// content.
std::vector<ContentCase> contentCases()
{
    const std::string e = VeltraTesting::EicarString();
    return {
        {"clean", std::string(9000, 'a'), {}},
        {"empty", "", {}},
        {"eicar", e, {Eicar}},
        {"eicarAcrossBlocks", std::string(4096 - 30, 'x') + e + "tail", {Eicar}},
        {"eicarInThirdBlock", std::string(8200, 'x') + e, {Eicar}},
        {"suspicious", "head VLTEST-SUSP tail", {Susp}},
        {"pup", std::string(4093, 'p') + "VLTEST-PUP", {Pup}},
        {"all", "VLTEST-PUP " + e + " VLTEST-SUSP", {Eicar, Susp, Pup}},
    };
}

class CoreContent : public ::testing::TestWithParam<ContentCase> {};

// Scans the same content as a file and through callbacks with one instance; both ways must report
// the same findings.
TEST_P(CoreContent, FindsPatternsByPathAndThroughCallbacks)
{
    CoreCopy core;
    ASSERT_EQ(core.start(), 0);
    void* inst = core.newInstance();
    ASSERT_NE(inst, nullptr);
    bdcback64_t cb = callbacks();
    ASSERT_EQ(core.set(inst, OptDetectionCallback, &onUpdate), 0);
    ASSERT_EQ(core.set(inst, OptFileCallbacks, &cb), 0);

    Recorder byPath;
    CoreCopy::write(core.file("object"), GetParam().content);
    // The instance keeps the last context it was given, so each scan gets its own recorder first.
    ASSERT_EQ(core.set(inst, OptScanContext, &byPath), 0);
    EXPECT_EQ(core.set(inst, OptScan, ScanByPath, core.file("object").c_str()), 0);
    EXPECT_EQ(byPath.findings, GetParam().expected);

    Recorder io;
    io.content = GetParam().content;
    ASSERT_EQ(core.set(inst, OptScanContext, &io), 0);
    EXPECT_EQ(core.set(inst, OptScan, ScanByCallbacks, &io), 0);
    EXPECT_EQ(io.findings, GetParam().expected);
    EXPECT_EQ(io.closes, 1);
    // Sequential reads of whole blocks, one progress call per block.
    for (size_t i = 0; i < io.reads.size(); ++i)
        EXPECT_EQ(io.reads[i], std::make_pair(uint64_t(i * 4096), uint32_t(4096)));
    // Rounded up to whole blocks: 9000 bytes need 13095 / 4096 = 3 reads, and empty content needs
    // none.
    EXPECT_EQ(io.reads.size(), (io.content.size() + 4095) / 4096);
    EXPECT_EQ(io.progressCalls, static_cast<int>(io.reads.size()));

    EXPECT_EQ(core.deleteInstance(inst), 0);
    EXPECT_EQ(core.uninit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Patterns, CoreContent, ::testing::ValuesIn(contentCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// In the cases where the start fails, version and signatures are placeholders that are not
// compared.
TEST(BDCoreStandIn, IniSetsVersionSignaturesAndInitResult)
{
    struct Case {
        std::string ini;
        int32_t initResult;
        std::string version;
        uint32_t signatures;
    } cases[] = {
        {"", 0, "7.0.0.0", 1000},
        {"[core]\nVersion = 7.94321\nSignatures=12345\n", 0, "7.94321", 12345},
        {"InitResult=0xC0000010\n", static_cast<int32_t>(ErrNoMemory), "", 0},
        {"InitResult=5\nVersion=1\n", 5, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        CoreCopy core(c.ini);
        ASSERT_EQ(core.start(), c.initResult);
        void* inst = core.newInstance();
        if (c.initResult != 0) {
            EXPECT_EQ(inst, nullptr) << "a core that failed to start makes no instances";
            continue;
        }
        ASSERT_NE(inst, nullptr);
        // Receives a pointer to the core's own record, which is read here while the core is still
        // loaded and running.
        BDCoreInfoRecord* info = nullptr;
        ASSERT_EQ(core.get(inst, GetInfoRecord, &info), 0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(std::string(info->version), c.version);
        EXPECT_EQ(info->signatureCount, c.signatures);
        core.deleteInstance(inst);
        EXPECT_EQ(core.uninit(), 0);
    }
}

TEST(BDCoreStandIn, RefusesBadRecordsAndUnknownOptions)
{
    CoreCopy core;
    BDCoreInitRecord small{};
    // The record has 104 bytes, and any other size is refused.
    small.size = 100;
    EXPECT_EQ(core.initEx(&small), static_cast<int32_t>(ErrInvalidParameter));
    // The refused start must leave the core stopped.
    EXPECT_EQ(core.newInstance(), nullptr);
    ASSERT_EQ(core.start(), 0);
    void* inst = core.newInstance();
    bdcback64_t cb = callbacks();
    // At 88 bytes the record would end just before setFileSize64.
    cb.size = 88;
    EXPECT_NE(core.set(inst, OptFileCallbacks, &cb), 0);
    EXPECT_NE(core.set(inst, 9999, 1), 0);
    EXPECT_NE(core.set(nullptr, Opt69, 1), 0);
    Recorder r;
    core.set(inst, OptScanContext, &r);
    // The record refused above must not have been kept, so the instance still has no callbacks.
    EXPECT_NE(core.set(inst, OptScan, ScanByCallbacks, &r), 0) << "no file callbacks set";
    // Integer options keep their value, also when given as 64 bits.
    EXPECT_EQ(core.set(inst, OptArchiveLimit, uint64_t(0x100000005ull)), 0);
    uint32_t v = 0;
    EXPECT_EQ(core.get(inst, OptArchiveLimit, &v), 0);
    // The upper half of 0x100000005 is dropped, which leaves 5.
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(core.set(inst, OptFreeMemory), 0);
    // This call fails because of the living instance but stops the core all the same, which is why
    // the second one fails for another reason.
    EXPECT_NE(core.uninit(), 0) << "an instance still exists";
    core.deleteInstance(inst);
    EXPECT_NE(core.uninit(), 0) << "already stopped";
}

TEST(BDCoreStandIn, ReportsAccessAndReadFailures)
{
    CoreCopy core;
    ASSERT_EQ(core.start(), 0);
    void* inst = core.newInstance();
    bdcback64_t cb = callbacks();
    core.set(inst, OptFileCallbacks, &cb);
    core.set(inst, OptDetectionCallback, &onUpdate);
    Recorder r;
    r.content = VeltraTesting::EicarString();
    core.set(inst, OptScanContext, &r);

    EXPECT_EQ(static_cast<uint32_t>(core.set(inst, OptScan, ScanByPath, core.file("missing").c_str())),
              ErrPathAccess);
    EXPECT_EQ(static_cast<uint32_t>(core.set(inst, OptScan, ScanDevice, core.file("missing").c_str())),
              ErrPathAccess);
    r.failOpen = true;
    EXPECT_EQ(static_cast<uint32_t>(core.set(inst, OptScan, ScanByCallbacks, &r)), ErrPathAccess);
    // A file that could not be opened is not closed.
    EXPECT_EQ(r.closes, 0);
    r.failOpen = false;
    r.failRead = true;
    EXPECT_EQ(static_cast<uint32_t>(core.set(inst, OptScan, ScanByCallbacks, &r)), ErrReadFailed);
    // The one close belongs to the scan whose read failed: a successful open is followed by a
    // close even then.
    EXPECT_EQ(r.closes, 1);
    // The content does hold the test string, but a scan that ends in an error reports nothing.
    EXPECT_TRUE(r.findings.empty());
    core.deleteInstance(inst);
    core.uninit();
}

TEST(BDCoreStandIn, DisinfectsWhenAskedAndReportsCured)
{
    CoreCopy core;
    ASSERT_EQ(core.start(), 0);
    void* inst = core.newInstance();
    bdcback64_t cb = callbacks();
    core.set(inst, OptFileCallbacks, &cb);
    core.set(inst, OptDetectionCallback, &onUpdate);
    // The suspicious text stands first in the object but later in the core's list. The infection
    // is therefore reported and repaired first, and the repair ends the scan before the other
    // finding is told.
    const std::string infected = "VLTEST-SUSP " + VeltraTesting::EicarString();
    const Finding cured{StatusCured, 0, "EICAR-Test-File"};

    Recorder byPath;
    byPath.answerDetection = CallbackDisinfect;
    CoreCopy::write(core.file("object"), infected);
    core.set(inst, OptScanContext, &byPath);
    EXPECT_EQ(core.set(inst, OptScan, ScanByPath, core.file("object").c_str()), 0);
    EXPECT_EQ(byPath.findings, (std::vector<Finding>{Eicar, cured}));
    EXPECT_EQ(Poco::File(core.file("object")).getSize(), 0u);

    Recorder io;
    io.answerDetection = CallbackDisinfect;
    io.content = infected;
    core.set(inst, OptScanContext, &io);
    // The repair reaches the recorder through cbSetSize, which empties its content.
    EXPECT_EQ(core.set(inst, OptScan, ScanByCallbacks, &io), 0);
    EXPECT_EQ(io.findings, (std::vector<Finding>{Eicar, cured}));
    EXPECT_TRUE(io.content.empty());

    // A suspicious finding is never repaired.
    Recorder susp;
    susp.answerDetection = CallbackDisinfect;
    susp.content = "VLTEST-SUSP";
    core.set(inst, OptScanContext, &susp);
    EXPECT_EQ(core.set(inst, OptScan, ScanByCallbacks, &susp), 0);
    // The prepared answer asks for a repair here too, yet there is a single finding and no cured
    // entry.
    EXPECT_EQ(susp.findings, std::vector<Finding>{Susp});
    EXPECT_EQ(susp.content, "VLTEST-SUSP");
    core.deleteInstance(inst);
    core.uninit();
}

// A repair by path cuts the file the core read. When the path names another file by
// the time the repair is asked for (a link swapped in during the scan), that file
// stays as it was.
TEST(BDCoreStandIn, RepairByPathCutsTheFileThatWasReadNotTheOneThePathNamesNow)
{
    CoreCopy core;
    ASSERT_EQ(core.start(), 0);
    void* inst = core.newInstance();
    core.set(inst, OptDetectionCallback, &onUpdate);
    const std::string path = core.file("object");
    const std::string victim = core.file("victim");
    const std::string moved = core.file("scanned");
    CoreCopy::write(path, VeltraTesting::EicarString());
    CoreCopy::write(victim, "precious");
    Recorder r;
    r.answerDetection = CallbackDisinfect;
    // Runs inside the detection callback, after the core has read the file and before it starts
    // the repair, which is the moment to swap the path.
    r.onDetection = [&] {
        if (r.findings.size() != 1)
            return; // once, at the detection, not at the report of the repair
        ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
        ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    };
    core.set(inst, OptScanContext, &r);
    EXPECT_EQ(core.set(inst, OptScan, ScanByPath, path.c_str()), 0);
    // The cured entry shows that the repair went through although the path had changed.
    EXPECT_EQ(r.findings, (std::vector<Finding>{Eicar, {StatusCured, 0, "EICAR-Test-File"}}));
    // The link's target keeps the 8 bytes of "precious", while the file that was scanned, now
    // under its new name, is empty.
    EXPECT_EQ(Poco::File(victim).getSize(), 8u);
    EXPECT_EQ(Poco::File(moved).getSize(), 0u);
    core.deleteInstance(inst);
    core.uninit();
}

// Only regular files are read by path (and block devices as boot devices); a FIFO in
// a file's place is refused at once instead of waiting for a writer.
TEST(BDCoreStandIn, ScanByPathRefusesWhatIsNoRegularFile)
{
    CoreCopy core;
    ASSERT_EQ(core.start(), 0);
    void* inst = core.newInstance();
    core.set(inst, OptDetectionCallback, &onUpdate);
    Recorder r;
    core.set(inst, OptScanContext, &r);
    const std::string fifo = core.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = core.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Each of these can be opened for reading, so it is the check of the file type that refuses
    // them. /dev/null is a character device and fails even in a device scan, which takes block
    // devices.
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(static_cast<uint32_t>(core.set(inst, OptScan, ScanByPath, path.c_str())), ErrPathAccess);
        EXPECT_EQ(static_cast<uint32_t>(core.set(inst, OptScan, ScanDevice, path.c_str())), ErrPathAccess);
    }
    EXPECT_TRUE(r.findings.empty());
    core.deleteInstance(inst);
    core.uninit();
}

TEST(BDCoreStandIn, StopAnswerToProgressEndsReading)
{
    CoreCopy core;
    ASSERT_EQ(core.start(), 0);
    void* inst = core.newInstance();
    bdcback64_t cb = callbacks();
    core.set(inst, OptFileCallbacks, &cb);
    core.set(inst, OptDetectionCallback, &onUpdate);
    Recorder r;
    r.answerProgress = CallbackStopArchive;
    // The test string starts at byte 5000, in the second block, which must not be read once the
    // first progress call is answered with stop.
    r.content = std::string(5000, 'x') + VeltraTesting::EicarString();
    core.set(inst, OptScanContext, &r);
    // A stop by the caller is not an error.
    EXPECT_EQ(core.set(inst, OptScan, ScanByCallbacks, &r), 0);
    EXPECT_EQ(r.reads.size(), 1u);
    EXPECT_TRUE(r.findings.empty());
    core.deleteInstance(inst);
    core.uninit();
}

// The limit counts living instances, so deleting one frees its place.
TEST(BDCoreStandIn, MaxInstancesLimitsLiveInstances)
{
    CoreCopy core("MaxInstances=1\n");
    ASSERT_EQ(core.start(), 0);
    void* first = core.newInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(core.newInstance(), nullptr);
    core.deleteInstance(first);
    void* second = core.newInstance();
    EXPECT_NE(second, nullptr);
    core.deleteInstance(second);
    // The refused attempt is not counted, only the two that succeeded.
    EXPECT_EQ(core.counters().instancesCreated, 2);
    EXPECT_EQ(core.counters().instancesAlive, 0);
    core.uninit();
}

// Each thread has an instance of its own, and each round a new recorder, so a finding that strays
// into another scan shows up as a wrong result.
TEST(BDCoreStandIn, InstancesScanInParallel)
{
    // The short delay makes it likely that the scans overlap.
    CoreCopy core("ScanDelayMs=1\n");
    ASSERT_EQ(core.start(), 0);
    // With 6000 bytes in front, the test string lies in the second block.
    CoreCopy::write(core.file("eicar"), std::string(6000, 'z') + VeltraTesting::EicarString());
    CoreCopy::write(core.file("clean"), std::string(6000, 'z'));
    constexpr int Threads = 8, Rounds = 25;
    // Counted here by all the threads and checked once they have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            void* inst = core.newInstance();
            core.set(inst, OptDetectionCallback, &onUpdate);
            for (int i = 0; i < Rounds; ++i) {
                Recorder r;
                core.set(inst, OptScanContext, &r);
                bool infected = i % 2 == 0;
                core.set(inst, OptScan, ScanByPath, core.file(infected ? "eicar" : "clean").c_str());
                if (r.findings != (infected ? std::vector<Finding>{Eicar} : std::vector<Finding>{}))
                    ++wrong;
            }
            core.deleteInstance(inst);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // 8 threads with 25 rounds each make 200 scans.
    EXPECT_EQ(core.counters().scans, Threads * Rounds);
    // Succeeds only when each thread has deleted its instance.
    EXPECT_EQ(core.uninit(), 0);
}

} // namespace
