// Our stand-in for the maker's engine library "vlav.so". It offers the twelve
// entry points of the engine's calling interface with a deliberately small
// engine behind them:
//   - the signature folder holds "vlav.vdb", a text database:
//       "VLAVDB" on the first line, then "Version=<text>", "Date=<ISO 8601>" and
//       "SIG <detection name> <marker>" lines;
//   - a scanned object is reported infected with "EICAR-Test-File" when it is
//     the 68-byte anti-virus test string (optionally followed by blanks, at most
//     128 bytes), and with a signature's name when it contains its marker; objects
//     are read in blocks, never whole, and only regular files (or, for a boot
//     sector, the start of a block device) are read at all;
//   - "*.vdu" patches ("VLAVPATCH" on the first line, then "Version=" and "SIG"
//     lines) are applied by VLAVUpdate, which builds a new database file and
//     reports the consumed and produced files through the update callback;
//   - an object containing "VLTEST-PROBLEM" is reported as only partly
//     scanned (status 6) while the scan itself still succeeds;
//   - a file "vlav.initfail" in the signature folder makes VLAVInitialize fail
//     with the number it holds (9999 when it holds none), a file
//     "vlav.threadfail" makes VLAVInitThread fail: both exist for tests. The
//     thread-fail file is looked for at the first VLAVInitThread after
//     VLAVInitialize and then at most once a second (every scanning thread passes
//     there, once per scan: a look-up each time would cost every scan a system call).
#include "vlav/VLAV.h"
#include "standin/HiddenText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define VLAV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;
using namespace VLAV;

constexpr const char* kDatabaseName = "vlav.vdb";
constexpr const char* kNewDatabaseName = "vlav.vdb.new";
constexpr const char* kInitFailName = "vlav.initfail";
constexpr const char* kThreadFailName = "vlav.threadfail";
constexpr const char* kEngineVersion = "1.0.0";
constexpr std::size_t kTestFileMaxSize = 128;
// Hidden in the library's own bytes, as the test string below.
constexpr StandIn::HiddenText kProblemMarker("VLTEST-PROBLEM");

const std::string& problemMarker()
{
    static const std::string marker = kProblemMarker.Text();
    return marker;
}

struct Signature {
    std::string name;
    std::string marker;
};

struct Database {
    std::string version;
    std::string date;
    std::vector<Signature> signatures;
};

struct Engine {
    std::mutex mutex;
    bool initialized = false;
    std::string folder;
    Database database;
    ScanCallback callback = nullptr;
    // What the last look-up for the thread-fail file found, and when; none made yet
    // when `threadFailKnown` is false.
    bool threadFailKnown = false;
    bool threadFail = false;
    std::chrono::steady_clock::time_point threadFailSeen;
    std::map<std::string, int64_t> integers;
    std::map<std::string, std::string> strings;
};

Engine& engine()
{
    static Engine e;
    return e;
}

// The anti-virus test string: split in the source so that no file holds it whole, and
// hidden in the library's own bytes, so that a scan of the folder the library is
// installed in does not find the engine itself.
const std::string& testString()
{
    static constexpr StandIn::HiddenText hidden("X5O!P%@AP[4\\PZX54(P^)7CC)7}$"
                                                "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
    static const std::string s = hidden.Text();
    return s;
}

constexpr std::size_t kDeviceReadSize = 4096;

// Reads a regular file whole (the database and patch files of the signature folder);
// anything else is not read.
bool readFile(const fs::path& path, std::string& content)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return false;
    content = out.str();
    return true;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

// Applies the "Version=", "Date=" and "SIG" lines of a database or patch body.
void applyLines(Database& db, const std::vector<std::string>& body)
{
    for (std::size_t i = 1; i < body.size(); ++i) {
        const std::string& line = body[i];
        if (line.rfind("Version=", 0) == 0) {
            db.version = line.substr(8);
        } else if (line.rfind("Date=", 0) == 0) {
            db.date = line.substr(5);
        } else if (line.rfind("SIG ", 0) == 0) {
            std::istringstream in(line.substr(4));
            Signature sig;
            in >> sig.name;
            std::getline(in >> std::ws, sig.marker);
            if (!sig.name.empty() && !sig.marker.empty())
                db.signatures.push_back(sig);
        }
    }
}

std::string isoTime(fs::file_time_type t)
{
    auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t));
    std::time_t tt = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Loads the folder's database; a missing database gives an empty one.
Database loadDatabase(const fs::path& folder)
{
    Database db;
    std::string text;
    fs::path file = folder / kDatabaseName;
    if (!readFile(file, text))
        return db;
    auto body = lines(text);
    if (body.empty() || body[0] != "VLAVDB")
        return db;
    applyLines(db, body);
    if (db.date.empty()) {
        std::error_code ec;
        auto t = fs::last_write_time(file, ec);
        if (!ec)
            db.date = isoTime(t);
    }
    return db;
}

std::string serialize(const Database& db)
{
    std::string out = "VLAVDB\nVersion=" + db.version + "\n";
    if (!db.date.empty())
        out += "Date=" + db.date + "\n";
    for (const auto& sig : db.signatures)
        out += "SIG " + sig.name + " " + sig.marker + "\n";
    return out;
}

bool report(ScanCallback cb, VLAVStatus status, const std::string& stream, const char* stage,
            const std::string& message, void* context)
{
    if (!cb)
        return true;
    ScanData data{stream.c_str(), stage, message.c_str()};
    bool unused = true;
    return cb(status, &data, context, unused);
}

std::string& threadText()
{
    thread_local std::string text;
    return text;
}

constexpr std::size_t kScanBlockSize = 64 * 1024;
constexpr off_t kMinBlockSize = 4096;

// Reads one object block by block and looks for the markers in it. A window of the
// previous block's end is kept, so a marker spanning two blocks is found as well; of
// the object's start only enough is kept to recognise the test file.
class ObjectScan {
public:
    explicit ObjectScan(const std::vector<Signature>& signatures)
        : m_signatures(signatures), m_found(signatures.size(), false)
    {
        m_keep = problemMarker().size();
        for (const auto& sig : m_signatures)
            m_keep = std::max(m_keep, sig.marker.size());
        m_keep -= 1;
    }

    // False when the object cannot be read. A FIFO or a device in a file's place is
    // never waited for: the object is opened without blocking and read only when it
    // is a regular file or a block device (of which the start is read, a boot sector).
    bool run(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
        const std::size_t limit = ok && S_ISBLK(st.st_mode) ? kDeviceReadSize : 0;
        // A small file needs no full-sized block, just one byte more than it holds (one
        // that grows meanwhile, or tells no size, is still read to its end). The thread's
        // block is kept from object to object; not cleared: only what is read is used.
        const std::size_t blockSize =
            limit ? limit
                  : static_cast<std::size_t>(std::clamp<off_t>(st.st_size + 1, kMinBlockSize,
                                                               static_cast<off_t>(kScanBlockSize)));
        thread_local std::vector<char> buffer;
        if (buffer.size() < blockSize)
            buffer.resize(blockSize);
        while (ok) {
            const ssize_t n = ::read(fd, buffer.data(), blockSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            feed(buffer.data(), static_cast<std::size_t>(n));
            // A regular file gives fewer bytes than asked for only at its end.
            if (limit || static_cast<std::size_t>(n) < blockSize)
                break;
        }
        ::close(fd);
        return ok;
    }

    bool problem() const { return m_problem; }
    bool found(std::size_t signature) const { return m_found[signature]; }

    bool isTestFile() const
    {
        const std::string& t = testString();
        if (m_size > kTestFileMaxSize || m_head.compare(0, t.size(), t) != 0 || m_head.size() < t.size())
            return false;
        return std::all_of(m_head.begin() + static_cast<std::ptrdiff_t>(t.size()), m_head.end(),
                           [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x1a; });
    }

private:
    void feed(const char* data, std::size_t n)
    {
        if (m_head.size() <= kTestFileMaxSize)
            m_head.append(data, std::min(n, kTestFileMaxSize + 1 - m_head.size()));
        m_size += n;
        m_window.append(data, n);
        m_problem = m_problem || m_window.find(problemMarker()) != std::string::npos;
        for (std::size_t i = 0; i < m_signatures.size(); ++i)
            m_found[i] = m_found[i] || m_window.find(m_signatures[i].marker) != std::string::npos;
        if (m_window.size() > m_keep)
            m_window.erase(0, m_window.size() - m_keep);
    }

    const std::vector<Signature>& m_signatures;
    std::vector<bool> m_found;
    std::size_t m_keep = 0;
    std::string m_head;
    std::string m_window;
    std::uint64_t m_size = 0;
    bool m_problem = false;
};

} // namespace

VLAV_EXPORT VLAVError VLAVInitialize(const char* signatureFolder)
{
    if (!signatureFolder)
        return InvalidHandle;
    fs::path folder(signatureFolder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return InvalidHandle;
    std::string fail;
    if (readFile(folder / kInitFailName, fail)) {
        try {
            int code = std::stoi(fail);
            return static_cast<VLAVError>(code == 0 ? UnknownError : code);
        } catch (const std::exception&) {
            return UnknownError;
        }
    }
    Database db = loadDatabase(folder);
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.folder = folder.string();
    e.database = std::move(db);
    e.initialized = true;
    e.threadFailKnown = false;
    return Success;
}

VLAV_EXPORT VLAVError VLAVInitThread()
{
    constexpr auto kThreadFailRecheck = std::chrono::seconds(1);
    Engine& e = engine();
    std::string folder;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (!e.initialized)
            return EngineNotInitialized;
        if (e.threadFailKnown && now - e.threadFailSeen < kThreadFailRecheck)
            return e.threadFail ? InvalidHandle : Success;
        folder = e.folder;
    }
    // The file-system look-up stays outside the lock: every scanning thread passes here.
    std::error_code ec;
    const bool fail = fs::exists(fs::path(folder) / kThreadFailName, ec);
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        // Not when the engine was released or started afresh meanwhile.
        if (e.initialized && e.folder == folder) {
            e.threadFailKnown = true;
            e.threadFail = fail;
            e.threadFailSeen = now;
        }
    }
    return fail ? InvalidHandle : Success;
}

VLAV_EXPORT void VLAVReleaseThread() {}

VLAV_EXPORT void VLAVSetCallback(ScanCallback callback)
{
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.callback = callback;
}

VLAV_EXPORT VLAVError VLAVScanFile(const char* path, void* context)
{
    if (!path)
        return InvalidHandle;
    Engine& e = engine();
    ScanCallback cb;
    std::vector<Signature> signatures;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (!e.initialized)
            return EngineNotInitialized;
        cb = e.callback;
        signatures = e.database.signatures;
    }
    const std::string stream(path);
    if (!report(cb, StatusProgress, stream, "start", "", context))
        return ScanAborted;
    ObjectScan scan(signatures);
    if (!scan.run(stream)) {
        report(cb, StatusProblem, stream, "open", "object not readable", context);
        return FileNotReadable;
    }
    if (scan.problem())
        report(cb, StatusProblem, stream, "unpack", "part of the object could not be read", context);
    if (scan.isTestFile())
        report(cb, StatusInfected, stream, "pattern", "EICAR-Test-File", context);
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        if (scan.found(i))
            report(cb, StatusInfected, stream, "signature", signatures[i].name, context);
    }
    report(cb, StatusObjectDone, stream, "done", "", context);
    return Success;
}

VLAV_EXPORT VLAVError VLAVUpdate(const char* signatureFolder, UpdateCallback callback, void* context)
{
    if (!signatureFolder || !callback)
        return InvalidHandle;
    fs::path folder(signatureFolder);
    fs::path dbFile = folder / kDatabaseName;
    std::string text;
    if (!readFile(dbFile, text)) {
        callback(context, UpdateError, dbFile.c_str());
        return static_cast<VLAVError>(UpdateError);
    }
    auto body = lines(text);
    if (body.empty() || body[0] != "VLAVDB") {
        callback(context, UpdateCorrupt, dbFile.c_str());
        return static_cast<VLAVError>(UpdateCorrupt);
    }
    Database db;
    applyLines(db, body);

    std::vector<fs::path> patches;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".vdu")
            patches.push_back(entry.path());
    }
    std::sort(patches.begin(), patches.end());
    for (const auto& patch : patches) {
        callback(context, UpdateProgress, ("Applying patch " + patch.string()).c_str());
        std::string patchText;
        if (!readFile(patch, patchText)) {
            callback(context, UpdateError, patch.c_str());
            return static_cast<VLAVError>(UpdateError);
        }
        auto patchBody = lines(patchText);
        if (patchBody.empty() || patchBody[0] != "VLAVPATCH") {
            callback(context, UpdateCorrupt, patch.c_str());
            return static_cast<VLAVError>(UpdateCorrupt);
        }
        applyLines(db, patchBody);
    }

    fs::path newFile = folder / kNewDatabaseName;
    {
        std::ofstream out(newFile, std::ios::binary | std::ios::trunc);
        out << serialize(db);
        out.flush();
        if (!out) {
            callback(context, UpdateErrorWrite, newFile.c_str());
            return static_cast<VLAVError>(UpdateErrorWrite);
        }
    }
    for (const auto& patch : patches)
        callback(context, UpdateRemoveFile, patch.c_str());
    callback(context, UpdateOldDatabase, dbFile.c_str());
    callback(context, UpdateNewDatabase, newFile.c_str());

    // The running engine takes the new signatures at once.
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (e.initialized && fs::path(e.folder) == folder)
        e.database = db;
    return Success;
}

VLAV_EXPORT VLAVError VLAVSetStringValue(const char* name, const char* value)
{
    if (!name || !value)
        return InvalidHandle;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.strings[name] = value;
    return Success;
}

VLAV_EXPORT void VLAVSetIntegerValue(const char* name, int64_t value, bool& enabled)
{
    if (!name)
        return;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.integers[name] = enabled ? value : 0;
}

VLAV_EXPORT VLAVError VLAVGetIntegerValue(const char* name, int64_t* value)
{
    if (!name || !value)
        return InvalidHandle;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    auto it = e.integers.find(name);
    if (it == e.integers.end())
        return UnknownError;
    *value = it->second;
    return Success;
}

// The text stays valid on the calling thread until its next call.
VLAV_EXPORT const char* VLAVGetStringValue(const char* name)
{
    if (!name)
        return nullptr;
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    std::string key(name);
    std::string& out = threadText();
    if (key == "Engine")
        out = kEngineVersion;
    else if (key == "Data")
        out = e.database.version;
    else if (key == "Info")
        out = e.database.date;
    else if (auto it = e.strings.find(key); it != e.strings.end())
        out = it->second;
    else
        return nullptr;
    return out.c_str();
}

VLAV_EXPORT const char* VLAVGetVersion()
{
    return kEngineVersion;
}

VLAV_EXPORT void VLAVRelease()
{
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.initialized = false;
    e.callback = nullptr;
    e.threadFailKnown = false;
    e.folder.clear();
    e.database = Database{};
    e.integers.clear();
    e.strings.clear();
}
