// Stand-in for the BD engine core: honours the entry points and records the
// plug-in relies on and finds the test patterns the product's tests use.
#include "bdcore/BDCoreApi.h"
#include "bdcore/BDCoreStandIn.h"
#include "standin/HiddenText.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the names unmangled, so that dlsym finds them, and default visibility exports
// them even when the library is built with hidden symbols.
#define BDCORE_EXPORT extern "C" __attribute__((visibility("default")))

// Declared ahead of its definition because ownFolder() needs the address of a function inside this
// library.
BDCORE_EXPORT void* CoreNewInstance();

namespace {

using namespace BDCore;

// Bytes asked for per read, and so the distance between two progress calls.
constexpr size_t BlockSize = 4096;

// Values of the ini file; a key that is absent keeps the default given here.
struct Settings {
    std::string version = "7.0.0.0";
    uint32_t signatures = 1000;
    int32_t initResult = 0;
    unsigned scanDelayMs = 0;
    long maxInstances = -1; // -1: no limit
};

// State of one instance, filled by CoreSet. The callback record is kept by pointer, not copied, so
// the caller must keep it alive while scans use it. No lock guards these fields: two threads need
// two instances.
struct Instance {
    std::map<int32_t, uint32_t> options;
    const bdcback64_t* callbacks = nullptr;
    BDCoreUpdateFn detect = nullptr;
    void* scanContext = nullptr;
};

// Guards the initialized flag, the settings, the version text and the information record. The
// counters below are atomic instead and can be changed without it.
std::mutex g_lock;
bool g_initialized = false;
Settings g_settings;
// Owns the characters that g_info.version points to.
std::string g_versionText;
BDCoreInfoRecord g_info{nullptr, 0};

// The counters run for as long as the library stays loaded; neither CoreInitEx nor CoreUninit sets
// them back.
std::atomic<long> g_created{0};
std::atomic<long> g_alive{0};
std::atomic<long> g_scans{0};
std::atomic<long> g_initCalls{0};
std::atomic<long> g_uninitCalls{0};

// Cuts blanks, tabs and line ends from both sides, so " a b\r" gives "a b"; text of nothing but
// these gives an empty string.
std::string trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string ownFolder()
{
    // dladdr tells which loaded file holds the given address, so each copy of the library finds
    // the ini file in its own folder. A file name without a slash means the current folder.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&CoreNewInstance), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Reads "key=value" lines of the ini file beside the library; sections and
// unknown keys are ignored, a missing file keeps the defaults.
Settings readSettings()
{
    Settings s;
    std::ifstream in(ownFolder() + "/" + BDCORE_STANDIN_INI);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            continue;
        // Only the first '=' separates key and value; further ones stay in the value.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        // Base 0 lets numbers be decimal, hexadecimal with 0x or octal with a leading 0, and text
        // that is no number gives 0. A code such as 0xC0000010 becomes the negative int32_t with
        // the same bits.
        if (key == "Version")
            s.version = value;
        else if (key == "Signatures")
            s.signatures = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        else if (key == "InitResult")
            s.initResult = static_cast<int32_t>(std::strtoul(value.c_str(), nullptr, 0));
        else if (key == "ScanDelayMs")
            s.scanDelayMs = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 0));
        else if (key == "MaxInstances")
            s.maxInstances = std::strtol(value.c_str(), nullptr, 0);
    }
    return s;
}

// One thing to find: the bytes to look for, and the status, flags and name reported for them.
struct Pattern {
    std::string bytes;
    int32_t status;
    uint32_t flags;
    std::string detection;
};

const std::vector<Pattern>& patterns()
{
    // Hidden in the library's own bytes (a scan of the folder it is installed in must
    // not find it); the test string is split in the source so that no file holds it
    // whole either.
    static constexpr StandIn::HiddenText Eicar("X5O!P%@AP[4\\PZX54(P^)7CC)7}$"
                                               "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
    static constexpr StandIn::HiddenText Suspicious("VLTEST-SUSP");
    static constexpr StandIn::HiddenText Pup("VLTEST-PUP");
    // Built once, on first use. report() walks it from the top, so findings arrive in this order
    // and not in the order of their place in the object. The flag 0x2000 of the last entry lies
    // within PupFlags (0x1E000).
    static const std::vector<Pattern> list = {
        {Eicar.Text(), StatusInfected, 0, "EICAR-Test-File"},
        {Suspicious.Text(), StatusSuspicious, 0, Suspicious.Text()},
        {Pup.Text(), StatusInfected, 0x2000, Pup.Text()},
    };
    return list;
}

// Decides how many bytes feed() must carry over from one block to the next.
size_t longestPattern()
{
    size_t n = 0;
    for (const auto& p : patterns())
        n = std::max(n, p.bytes.size());
    return n;
}

// One running scan: receives the object's bytes block by block and keeps
// enough of the previous block to find patterns spanning two blocks.
class Scan {
public:
    Scan(Instance& inst, int32_t mode, const char* path, void* fileContext)
        : m_inst(inst), m_mode(mode), m_path(path ? path : ""), m_fileContext(fileContext),
          m_found(patterns().size(), false)
    {
    }
    ~Scan()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    uint32_t run()
    {
        // Counted before anything is opened, so a scan that fails counts too.
        ++g_scans;
        unsigned delay;
        {
            // The delay is copied under the lock and slept without it; sleeping with the lock held
            // would make parallel scans wait for each other.
            std::lock_guard<std::mutex> g(g_lock);
            delay = g_settings.scanDelayMs;
        }
        if (delay)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Detections are reported only after reading has ended without an error. A read failure in
        // a later block therefore drops a pattern found in an earlier one.
        uint32_t rc = m_mode == ScanByCallbacks ? readThroughCallbacks() : readDirectly();
        if (rc != 0)
            return rc;
        return report();
    }

private:
    uint32_t readDirectly()
    {
        // Opened without blocking and read only when it is what the scan is for: a FIFO
        // or a device put in a file's place must not stall the scan.
        int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return ErrPathAccess;
        struct stat st {};
        // The check looks at the open descriptor, not the path, so it is about the very file that
        // gets read. Regular files pass in both modes, block devices only in a device scan.
        const bool fits = ::fstat(fd, &st) == 0 &&
                          (S_ISREG(st.st_mode) || (m_mode == ScanDevice && S_ISBLK(st.st_mode)));
        if (!fits) {
            ::close(fd);
            return ErrPathAccess;
        }
        // From here on the destructor closes the descriptor; it must stay open past the reading
        // because disinfect() goes through it.
        m_fd = fd;
        std::vector<unsigned char> buf(BlockSize);
        uint64_t offset = 0;
        uint32_t rc = 0;
        for (;;) {
            ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(offset));
            if (n < 0) {
                rc = ErrReadFailed;
                break;
            }
            if (n == 0)
                break;
            feed(buf.data(), static_cast<size_t>(n));
            offset += static_cast<uint64_t>(n);
            // progress() stands first in the condition, so a device scan also makes its one
            // progress call.
            if (!progress() || m_mode == ScanDevice) // a device scan reads its first block only
                break;
        }
        return rc;
    }

    uint32_t readThroughCallbacks()
    {
        const bdcback64_t* cb = m_inst.callbacks;
        // The write callback may be null because nothing here calls it, and disinfect() checks
        // setFileSize64 itself.
        if (!cb || !cb->openFile || !cb->closeFile || !cb->readFile64 || !cb->getFileSize64)
            return ErrInvalidParameter;
        // A failed open returns without calling closeFile. After a successful one, each way out
        // passes the single closeFile below.
        if (cb->openFile(m_fileContext) != 0)
            return ErrPathAccess;
        uint32_t low = 0, high = 0;
        uint32_t rc = 0;
        if (cb->getFileSize64(&low, &high, m_fileContext) != 0) {
            rc = ErrReadFailed;
        } else {
            // The two halves form a 64-bit size: high 1 and low 0 mean 4294967296 bytes.
            const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
            std::vector<unsigned char> buf(BlockSize);
            uint64_t offset = 0;
            while (offset < size) {
                uint32_t done = 0;
                if (cb->readFile64(buf.data(), static_cast<uint32_t>(offset), static_cast<uint32_t>(offset >> 32),
                                   static_cast<uint32_t>(BlockSize), &done, m_fileContext) != 0) {
                    rc = ErrReadFailed;
                    break;
                }
                // A count of 0 would repeat the same read forever, and one above BlockSize would
                // take feed() past the end of the buffer. Both end the reading with rc still 0, so
                // what was found so far is reported.
                if (done == 0 || done > BlockSize)
                    break;
                feed(buf.data(), done);
                offset += done;
                if (!progress())
                    break;
            }
        }
        // The close comes before report(), so a repair calls setFileSize64 after closeFile.
        cb->closeFile(m_fileContext);
        return rc;
    }

    void feed(const unsigned char* data, size_t n)
    {
        // The window now holds the tail of the earlier blocks followed by this one. If 30 bytes of
        // a 68-byte pattern end one block, they are still there when the other 38 arrive.
        m_window.append(reinterpret_cast<const char*>(data), n);
        // A pattern once found is not searched again, so it is reported once however often it
        // occurs.
        for (size_t i = 0; i < patterns().size(); ++i)
            if (!m_found[i] && m_window.find(patterns()[i].bytes) != std::string::npos)
                m_found[i] = true;
        // One byte less than the longest pattern is enough: 67 for the 68-byte test string. A
        // whole pattern of that length would already have been found, so the tail can only hold an
        // unfinished one.
        const size_t keep = longestPattern() - 1;
        if (m_window.size() > keep)
            m_window.erase(0, m_window.size() - keep);
    }

    // Progress call after each block; false when the caller asks to stop.
    bool progress()
    {
        if (!m_inst.detect)
            return true;
        __ObjectInfoEntry e = entry("", 0, 0, nullptr);
        // Any answer except CallbackStopArchive lets the reading go on.
        return m_inst.detect(ProgressCode, &e) != CallbackStopArchive;
    }

    // Fills a record for one callback call. The strings are borrowed and the record is a local of
    // the caller, so a callback that wants to keep them must copy them.
    __ObjectInfoEntry entry(const char* name, int32_t status, uint32_t flags, const char* detection)
    {
        __ObjectInfoEntry e{};
        e.size = sizeof(e);
        e.objectName = name;
        e.status = status;
        e.flags = flags;
        e.detectionName = detection;
        e.packLevel = 0;
        // This is the pointer given with OptScanContext, not the file context handed over with the
        // scan.
        e.context = m_inst.scanContext;
        return e;
    }

    uint32_t report()
    {
        // Without a detection callback there is nobody to tell, and the scan still ends with 0.
        if (!m_inst.detect)
            return 0;
        for (size_t i = 0; i < patterns().size(); ++i) {
            if (!m_found[i])
                continue;
            const Pattern& p = patterns()[i];
            __ObjectInfoEntry e = entry("", p.status, p.flags, p.detection.c_str());
            uint32_t answer = m_inst.detect(1, &e);
            // Stopping is no failure: the remaining findings are left out and the result is 0.
            if (answer == CallbackStopArchive)
                return 0;
            // Only StatusInfected can be repaired. For a suspicious finding the same answer counts
            // as "continue" and the loop moves on.
            if (answer == CallbackDisinfect && p.status == StatusInfected) {
                // The detection has already been reported here. A failed repair turns the scan
                // result into an error, and no cured entry follows.
                if (!disinfect())
                    return ErrAccessDenied;
                __ObjectInfoEntry cured = entry("", StatusCured, 0, p.detection.c_str());
                m_inst.detect(1, &cured);
                return 0; // the object is empty now: nothing else left to find
            }
        }
        return 0;
    }

    // Repairs by cutting the object to zero length: the very file that was read,
    // reached through its descriptor, never the path looked up once more (which may
    // name another file by now).
    bool disinfect()
    {
        if (m_mode == ScanByPath) {
            if (m_fd < 0)
                return false;
            const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
            // The descriptor from reading is read-only and ftruncate needs a writable one, so the
            // same file is opened anew. Without write permission this open fails, and so does the
            // repair.
            const int writable = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (writable < 0)
                return false;
            const bool done = ::ftruncate(writable, 0) == 0;
            ::close(writable);
            return done;
        }
        // With callbacks the caller owns the file and sets the size itself. A device scan matches
        // neither branch, so a device is never cut.
        if (m_mode == ScanByCallbacks && m_inst.callbacks && m_inst.callbacks->setFileSize64)
            return m_inst.callbacks->setFileSize64(0, 0, m_fileContext) == 0;
        return false;
    }

    Instance& m_inst;
    int32_t m_mode;
    std::string m_path;
    // Passed unchanged to each file callback; null in scans by path.
    void* m_fileContext;
    // The file a scan by path read, open until the scan ends (a repair goes through it).
    int m_fd = -1;
    // One flag for each entry of patterns(), under the same index.
    std::vector<bool> m_found;
    // Between two blocks, at most longestPattern() - 1 bytes of what was read last.
    std::string m_window;
};

} // namespace

// Starts the core with the settings found at this moment, so the ini file must be in place before
// the call. Refused calls are counted as well.
BDCORE_EXPORT int32_t CoreInitEx(BDCoreInitRecord* record)
{
    ++g_initCalls;
    if (!record || record->size != sizeof(BDCoreInitRecord) || !record->pluginsPath)
        return static_cast<int32_t>(ErrInvalidParameter);
    Settings s = readSettings();
    std::lock_guard<std::mutex> g(g_lock);
    // A configured failure leaves before any state changes, so a core not yet started stays that
    // way and makes no instances.
    if (s.initResult != 0)
        return s.initResult;
    g_settings = s;
    g_versionText = s.version;
    // Taken after the assignment above, which may move the string's characters.
    g_info.version = g_versionText.c_str();
    g_info.signatureCount = s.signatures;
    g_initialized = true;
    return 0;
}

// Stops the core even when instances are left; the error result only tells of them. A second call
// without a new CoreInitEx fails because the flag is already down.
BDCORE_EXPORT int32_t CoreUninit()
{
    ++g_uninitCalls;
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_initialized)
        return static_cast<int32_t>(ErrUnsuccessful);
    g_initialized = false;
    // Instances must all be gone before the core stops.
    return g_alive.load() == 0 ? 0 : static_cast<int32_t>(ErrUnsuccessful);
}

BDCORE_EXPORT void* CoreNewInstance()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_initialized)
        return nullptr;
    // Check and count happen under one lock, so two threads cannot both take the last free place.
    // A negative limit switches the check off.
    if (g_settings.maxInstances >= 0 && g_alive.load() >= g_settings.maxInstances)
        return nullptr;
    ++g_created;
    ++g_alive;
    return new Instance;
}

// Needs a pointer from CoreNewInstance that no scan is using. It works after CoreUninit too, since
// it does not ask whether the core is running.
BDCORE_EXPORT int32_t CoreDeleteInstance(void* instance)
{
    if (!instance)
        return static_cast<int32_t>(ErrInvalidParameter);
    delete static_cast<Instance*>(instance);
    --g_alive;
    return 0;
}

// The option decides which argument types are read from the variable list, and the compiler cannot
// check them, so callers must pass exactly those. OptScan runs the whole scan before returning.
// Error codes from 0xC0000000 up come back as negative numbers.
BDCORE_EXPORT int32_t CoreSet(void* instance, int32_t option, ...)
{
    if (!instance)
        return static_cast<int32_t>(ErrInvalidParameter);
    auto* inst = static_cast<Instance*>(instance);
    va_list ap;
    va_start(ap, option);
    uint32_t rc = 0;
    switch (option) {
    case OptScanContext:
        inst->scanContext = va_arg(ap, void*);
        break;
    case OptDetectionCallback:
        inst->detect = va_arg(ap, BDCoreUpdateFn);
        break;
    case OptFileCallbacks: {
        auto* cb = va_arg(ap, const bdcback64_t*);
        // A null record is accepted and removes the callbacks; one of the wrong size is refused
        // and leaves the former record in place.
        if (cb && cb->size != sizeof(bdcback64_t))
            rc = ErrInvalidParameter;
        else
            inst->callbacks = cb;
        break;
    }
    case OptFreeMemory:
        break;
    case OptScan: {
        // The mode comes first and tells whether a path or a file context follows.
        int32_t mode = va_arg(ap, int32_t);
        if (mode == ScanByPath || mode == ScanDevice) {
            const char* path = va_arg(ap, const char*);
            rc = path ? Scan(*inst, mode, path, nullptr).run() : ErrInvalidParameter;
        } else if (mode == ScanByCallbacks) {
            void* context = va_arg(ap, void*);
            rc = Scan(*inst, mode, nullptr, context).run();
        } else {
            rc = ErrInvalidParameter;
        }
        break;
    }
    case OptScanArchives:
    case OptScanArchivesExtra:
    case OptScanEmail:
    case OptHeuristics:
    case OptMaxArchiveDepth:
    case Opt69:
    case OptArchiveLimitB:
    case OptArchiveLimit:
    case Opt87:
    case Opt94:
    case Opt100:
    case OptInternalCache:
        // Integer values; a 64-bit value passed here keeps its low 32 bits.
        inst->options[option] = va_arg(ap, uint32_t);
        break;
    default:
        rc = ErrNotSupported;
        break;
    }
    va_end(ap);
    return static_cast<int32_t>(rc);
}

// What out must point to depends on the option: a BDCoreInfoRecord pointer for GetInfoRecord, a
// uint32_t for the others. The information record is the core's own and is not to be freed.
BDCORE_EXPORT int32_t CoreGet(void* instance, int32_t option, void* out)
{
    if (!instance || !out)
        return static_cast<int32_t>(ErrInvalidParameter);
    auto* inst = static_cast<Instance*>(instance);
    if (option == GetInfoRecord) {
        std::lock_guard<std::mutex> g(g_lock);
        *static_cast<BDCoreInfoRecord**>(out) = &g_info;
        return 0;
    }
    // Only options set before can be read back; there are no default values to return.
    auto it = inst->options.find(option);
    if (it == inst->options.end())
        return static_cast<int32_t>(ErrNotSupported);
    *static_cast<uint32_t*>(out) = it->second;
    return 0;
}

// The counters are read one after another, so they fit together only while no other thread uses
// the core.
BDCORE_EXPORT void BDCoreStandInStatistics(BDCoreStandInStats* stats)
{
    if (!stats)
        return;
    stats->instancesCreated = g_created.load();
    stats->instancesAlive = g_alive.load();
    stats->scans = g_scans.load();
    stats->initCalls = g_initCalls.load();
    stats->uninitCalls = g_uninitCalls.load();
}
