/*
 * Runs scans through a loaded BD core library: by path, through callbacks over a local file or a
 * network connection, or on boot devices. initCore resolves the entry points, prepares the handle
 * pool, starts the core and creates a main instance; uninitCore takes these down again. Each scan
 * leases a pooled handle, attaches a ScanContext from its own stack, runs, and detaches it.
 * Findings reach the object through callbacks during the scan, and the return code is weighed
 * against them afterwards.
 */
#include "bdav/BDEngine.h"

#include "bdav/BDDataBase.h"
#include "bdav/FileIOHandler.h"

#include "iobasescan/NetIOHandler.h"
#include "iobasescan/PMSerializer.h"
#include "vlavcommon/ProfileManager.h"

#include "scancache/CacheKey.h"
#include "vlavcommon/ObjectContainer.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace VELTRA {

using namespace BDCore;
using ResultState = ObjectContainer::ScanResult;

const std::string BDEngine::_s_sLibraryName = "bdcore.so.macosx-x86_64";
const std::string BDEngine::_fallbackLibraryName = "bdcore.so";

namespace {

constexpr const char* EngineName = "BDEngine";
constexpr const char* UpdateFileName = "update.txt";
constexpr const char* UpdateTimeMarker = "Update time:";
// Equals the length of UpdateTimeMarker, so the two have to change together.
constexpr size_t UpdateTimeColumn = 12;
constexpr int32_t ScanOption94Value = 24;

// Archive size limit when archives are scanned, else 1 (kept to 32 bits).
uint32_t archiveOptionValue(const Poco::SharedPtr<ScanProfile>& profile, ScanProfile::EngineSection section)
{
    return profile->scanArchives(section) ? static_cast<uint32_t>(profile->maxArchiveSize(section)) : 1u;
}

// A failed scan marks the object ERROR, but never hides a detection already
// made (by this engine earlier in the scan, or by the engine of another section).
// A failure never hides what the engine found before it.
void markFailure(ObjectContainer& object, ResultState::State failure)
{
    const auto state = object.state();
    if (state == ResultState::INFECTED || state == ResultState::SUSPICIOUS || state == ResultState::CURED)
        return;
    // An earlier failure is not protected, so in scanFileNetworkIO a specific connection failure
    // replaces the general ERROR set just before it.
    object.setState(failure);
}

void markError(ObjectContainer& object) { markFailure(object, ResultState::ERROR); }

// Gives a pooled handle back when the scan ends, whatever its outcome.
class HandleLease {
public:
    HandleLease(AHandlePool& pool, const Poco::SharedPtr<ScanProfile>& profile, AHandlePool::HandlePtr handle)
        : m_pool(pool), m_profile(profile), m_handle(std::move(handle))
    {
    }
    ~HandleLease()
    {
        // releaseHandle can throw, for example on a null profile, and an exception that leaves a
        // destructor ends the process.
        try {
            m_pool.releaseHandle(m_profile, m_handle);
        } catch (...) {
        }
    }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;
    // Needs no null test, because each scan method checks the handle and its instance before it
    // builds the lease.
    void* instance() const { return m_handle->instance; }

private:
    AHandlePool& m_pool;
    Poco::SharedPtr<ScanProfile> m_profile;
    AHandlePool::HandlePtr m_handle;
};

} // namespace

BDEngine::BDEngine() : BDEngine(Clocks{}) {}

// The pool's clock stamps handles and measures their age; the steady clock goes into each scan
// context for the time limit. With the empty clocks of the default constructor, the pool falls
// back to MonotonicSeconds and the time-out test to steady_clock.
BDEngine::BDEngine(Clocks clocks)
    : _logger(Poco::Logger::get("vlavserver.BDEngine")), _pool(std::move(clocks.wallClock)),
      _steady(std::move(clocks.steady))
{
    _database = new BDDataBase;
}

BDEngine::~BDEngine() = default;

std::string BDEngine::name() const
{
    return EngineName;
}

// The order matters: the base class step comes before the symbol lookup, the pool gets its entry
// points before any scan asks for a handle, and CoreInitEx has to succeed before an instance is
// created.
bool BDEngine::initCore(ScanProfile::EngineSection section)
{
    if (!AScanEngine::initCore(section))
        return false;

    BDAVHandlePool::TBDCore core;
    try {
        core.CoreInitEx = reinterpret_cast<CoreInitExFn>(librarySymbol("CoreInitEx"));
        core.CoreUninit = reinterpret_cast<CoreUninitFn>(librarySymbol("CoreUninit"));
        core.CoreNewInstance = reinterpret_cast<CoreNewInstanceFn>(librarySymbol("CoreNewInstance"));
        core.CoreDeleteInstance = reinterpret_cast<CoreDeleteInstanceFn>(librarySymbol("CoreDeleteInstance"));
        core.CoreSet = reinterpret_cast<CoreSetFn>(librarySymbol("CoreSet"));
        core.CoreGet = reinterpret_cast<CoreGetFn>(librarySymbol("CoreGet"));
    } catch (const Poco::Exception&) {
        // One failed lookup empties the whole table, so complete() refuses it below and no
        // half-filled table stays in use.
        core = {};
    }
    _core = core;
    if (!_core.complete()) {
        _logger.error("Could not resolve all required functions in the engine library.");
        return false;
    }

    bdcback64_t callbacks{};
    callbacks.size = sizeof(callbacks);
    callbacks.openFile = &callback_openFile;
    callbacks.closeFile = &callback_closeFile;
    callbacks.readFile64 = &callback_readFile64;
    callbacks.writeFile64 = &callback_writeFile64;
    callbacks.getFileSize64 = &callback_getFileSize64;
    callbacks.setFileSize64 = &callback_setFileSize64;
    _pool.init(_core, callbacks, &callback_coreUpdate, &callback_coreObject);

    _logger.information("Initializing BD engine core.");
    // Both paths are kept in members because the record holds raw pointers into them; a temporary
    // string would be gone before CoreInitEx reads it.
    _pluginsPath = database();
    _corePath = libraryPath();
    BDCoreInitRecord record{};
    record.size = sizeof(record);
    record.useUtf8 = 1;
    record.pluginsPath = _pluginsPath.c_str();
    record.corePath = _corePath.c_str();
    record.noPluginsHtm = 1;
    record.value56 = 1024;
    _logger.information("Use UTF-8      : %?d", record.useUtf8);
    _logger.information("BDCore path    : %s", _corePath);
    _logger.information("Plugins path   : %s", _pluginsPath);
    _logger.information("No plugins Htm : %?d", record.noPluginsHtm);
    _logger.information("Initializing engine and creating main instance handle");

    const int32_t rc = _core.CoreInitEx(&record);
    if (rc != 0) {
        _logger.error("Failed to initialize BD engine core: %?d", rc);
        unloadLibrary();
        if (static_cast<uint32_t>(rc) == ErrNoMemory) {
            // Only a fresh process gets the memory back; the supervising service restarts it.
            _logger.error("Could not allocate engine memory, restarting vlavserver.");
            std::exit(1);
        }
        return false;
    }

    // Scans use pooled instances, not this one. It serves the version query and the memory
    // release, and isInitialized reports whether it exists.
    _mainInstance = _core.CoreNewInstance();
    if (!_mainInstance) {
        _logger.error("Could not create BD engine instance, invalid core handle was returned.");
        return false;
    }
    _logger.information("BD engine main handle initialized successfully.");
    updateCoreInfo();
    return true;
}

void BDEngine::updateCoreInfo()
{
    BDCoreInfoRecord* info = nullptr;
    // CoreGet hands back a pointer, so the values are copied at once and _coreInfo does not depend
    // on the record later. If the query fails, the version and signature count stay as they were.
    if (_core.CoreGet(_mainInstance, GetInfoRecord, &info) == 0 && info) {
        _coreInfo["Version"] = info->version ? info->version : "";
        _coreInfo["Viruses"] = std::to_string(info->signatureCount);
    }
    readLastUpdate();
}

// Takes the date from the first line that holds the marker and ignores later ones. A missing file
// or marker leaves LastUpdate as it was.
void BDEngine::readLastUpdate()
{
    // setFileName replaces whatever follows the last separator, so the database path has to end in
    // one or its last directory would be lost.
    const std::string file = Poco::Path(database()).setFileName(UpdateFileName).toString();
    std::ifstream in(file);
    if (!Poco::File(file).exists() || !in) {
        _logger.warning("\"%s\" is not accessible.", file);
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(UpdateTimeMarker) == std::string::npos)
            continue;
        // Cuts at a fixed column and not where the marker was found, so the marker is expected at
        // the start of the line. Nothing after it gives an empty text.
        const std::string text = line.size() > UpdateTimeColumn ? line.substr(UpdateTimeColumn) : std::string();
        Poco::DateTime time;
        int zone = 0;
        // A text the layout does not accept leaves the value unset: the core is
        // running by now and a bad date must not fail the engine's start.
        if (!Poco::DateTimeParser::tryParse(Poco::DateTimeFormat::ASCTIME_FORMAT, text, time, zone)) {
            _logger.error("Cannot read the update time \"%s\" of \"%s\"", text, file);
            return;
        }
        _coreInfo["LastUpdate"] = Poco::DateTimeFormatter::format(time, Poco::DateTimeFormat::ISO8601_FORMAT);
        return;
    }
}

bool BDEngine::isInitialized() const
{
    return _mainInstance != nullptr;
}

// Idle instances go first, then the main one, then the core, because CoreDeleteInstance needs a
// core that is still running. The base class step comes last, after the final call through the
// entry points. A failed step is logged and the teardown goes on.
void BDEngine::uninitCore()
{
    _pool.deleteHandles(ProfilePtr());
    if (_mainInstance) {
        const int32_t rc = _core.CoreDeleteInstance(_mainInstance);
        if (rc != 0)
            _logger.error("Error deleting BD engine instance. Return code: %?d", rc);
        // Makes isInitialized report false and keeps a second call from deleting the instance
        // twice.
        _mainInstance = nullptr;
    }
    // The table keeps its pointers after initCore has unloaded the library, so complete() alone
    // does not show that CoreUninit can be called.
    if (_core.complete() && libraryLoaded()) {
        const int32_t rc = _core.CoreUninit();
        if (rc != 0)
            _logger.error("Error uninitializing BD engine core. Return code: %?d", rc);
    }
    AScanEngine::uninitCore();
}

bool BDEngine::updateCore()
{
    return false;
}

// Old pooled handles are dropped even when there is no main instance. That case returns false
// without an error in the log, unlike a refusal by the core.
bool BDEngine::cleanEngineMemory()
{
    _pool.cleanHandles(ProfilePtr());
    if (!_mainInstance)
        return false;
    if (_core.CoreSet(_mainInstance, OptFreeMemory) == 0)
        return true;
    _logger.error("Error cleaning up BD engine memory");
    return false;
}

InfoMap BDEngine::coreInfo()
{
    return _coreInfo;
}

InfoMap BDEngine::baseInfo()
{
    if (_database.isNull())
        throw Poco::NullPointerException("BD engine without a signature database");
    return _database->baseInfo();
}

std::string BDEngine::database() const
{
    if (_database.isNull())
        throw Poco::NullPointerException("BD engine without a signature database");
    return _database->path();
}

// The library in the database directory wins when it exists under the platform name. The directory
// is looked at on each call, so the answer can change when files there do.
std::string BDEngine::libName() const
{
    return Poco::File(database() + _s_sLibraryName).exists() ? _s_sLibraryName : _fallbackLibraryName;
}

// Reaches idle handles only. One that is out on a scan is dropped by releaseHandle if the
// profile's update time is not older than the handle.
void BDEngine::resetProfileHandles(const ProfilePtr& profile)
{
    _pool.deleteHandles(profile);
}

// The handler is stored as a plain pointer and has to live as long as the context. The time limit
// follows the profile given here, measured with the engine's steady clock.
ScanContext BDEngine::context(const ObjectPtr& object, const ProfilePtr& profile, IBufferHandler* handler,
                              bool mayModify) const
{
    ScanContext ctx;
    ctx.object = object;
    ctx.profile = profile;
    ctx.section = section();
    ctx.handler = handler;
    ctx.now = _steady;
    ctx.mayModify = mayModify;
    return ctx;
}

void BDEngine::scanFilePath(ObjectPtr& object, const ProfilePtr& profile)
{
    AHandlePool::HandlePtr handle = _pool.handle(profile, section());
    if (!handle || !handle->instance) {
        // An absent handle is not logged here; the message is for a wrapper that came back without
        // an instance.
        if (handle)
            _logger.error("Could not retrieve an engine handle for scanning.");
        markError(*object);
        return;
    }
    HandleLease lease(_pool, profile, handle);
    void* inst = lease.instance();
    const uint32_t archiveValue = archiveOptionValue(profile, section());
    // Set again for each scan although the pool configured the instance, because the handle may
    // come from a network scan that left the client's archive settings on it.
    _core.CoreSet(inst, OptScanArchivesExtra, profile->scanArchives(section()) ? 1 : 0);
    _core.CoreSet(inst, OptArchiveLimit, archiveValue);
    _core.CoreSet(inst, OptArchiveLimitB, archiveValue);
    // The core opens the file by path and repairs the file it read, through its own
    // descriptor. The scan server scans by path only for peers that may change any file.
    ScanContext ctx = context(object, profile, nullptr, true);
    // callback_coreUpdate records findings through this context; without one it tells the core to
    // continue and records nothing.
    _core.CoreSet(inst, OptScanContext, &ctx);
    const std::string path = object->filePath();
    const int32_t rc = _core.CoreSet(inst, OptScan, ScanByPath, path.c_str());
    // ctx ends with this function while the handle goes back to the pool, so the instance must not
    // keep its address.
    _core.CoreSet(inst, OptScanContext, static_cast<void*>(nullptr));
    // Has to run before the count is tested below, or an object whose repair was never confirmed
    // could be marked OK.
    SettleRepairs(ctx);
    if (rc != 0) {
        markError(*object);
        _logger.error("BD engine returned an error for file \"%s\" with return code: %?d", path, rc);
    } else if (object->count() == 0) {
        // OK needs both a zero return code and an object without any result, so findings recorded
        // by the callbacks are never overwritten here.
        object->setEngineResult(ResultState::OK, ScanProfile::sectionToString(section()), EngineName);
    }
}

void BDEngine::scanFileLocalIO(ObjectPtr& object, const ProfilePtr& profile, CacheKey& key)
{
    AHandlePool::HandlePtr handle = _pool.handle(profile, section());
    if (!handle || !handle->instance) {
        markError(*object);
        return;
    }
    HandleLease lease(_pool, profile, handle);
    void* inst = lease.instance();
    const uint32_t archiveValue = archiveOptionValue(profile, section());
    _core.CoreSet(inst, OptScanArchivesExtra, profile->scanArchives(section()) ? 1 : 0);
    _core.CoreSet(inst, OptArchiveLimit, archiveValue);
    _core.CoreSet(inst, OptArchiveLimitB, archiveValue);
    _core.CoreSet(inst, Opt94, ScanOption94Value);
    _core.CoreSet(inst, OptInternalCache, 1);

    // The core reads through a handler: over the file the scan server opened when there
    // is one (the file it checked, never the path looked up again), else over the path.
    // A repair changes the file only when the peer who asked may write it.
    const std::string path = object->filePath();
    const bool repair = profile->disinfect(section());
    // With a descriptor of 7, a wanted repair also needs key.mayModify. With -1 the file is opened
    // by path, and the profile's setting alone decides.
    const bool mayModify = repair && (key.fileDescriptor < 0 || key.mayModify);
    // A scan that changes nothing reads the content the cache lookup read and digested.
    FileIOHandler handler =
        key.content && !mayModify  ? FileIOHandler(key.content, key.contentDigest, path)
        : key.fileDescriptor >= 0 ? FileIOHandler(key.fileDescriptor, path, !mayModify, key.fileLength)
                                  : FileIOHandler(path, !mayModify);
    ScanContext ctx = context(object, profile, &handler, mayModify);
    _core.CoreSet(inst, OptScanContext, &ctx);
    _core.CoreSet(inst, Opt100, 1);
    // The context is passed a second time, as the scan argument, because a scan by callbacks gets
    // no path; the file callbacks reach the handler through their context.
    const int32_t rc = _core.CoreSet(inst, OptScan, ScanByCallbacks, &ctx);
    _core.CoreSet(inst, OptScanContext, static_cast<void*>(nullptr));
    SettleRepairs(ctx);
    handler.End("");
    // A repaired file is no longer the content that was read: nothing to remember.
    if (object->state() != ResultState::CURED) {
        // When this is skipped, the key keeps the values it came with.
        key.digest = handler.digest;
        key.chunks = handler.chunks;
    }
    if (rc != 0) {
        markError(*object);
        _logger.error("Error name: %s while scanning: %s with return code: %010?X", name(), path,
                      static_cast<uint32_t>(rc));
    } else if (object->count() == 0) {
        object->setEngineResult(ResultState::OK, ScanProfile::sectionToString(section()), EngineName);
    }
}

void BDEngine::scanFileNetworkIO(ObjectPtr& object, const ProfilePtr& profile, std::shared_ptr<Socket> connection,
                                 CacheKey& key)
{
    AHandlePool::HandlePtr handle = _pool.handle(profile, section());
    if (!handle) {
        _logger.error("Cannot scan file: no engine handle available");
        markError(*object);
        return;
    }
    if (!handle->instance) {
        _logger.error("Cannot scan file: the engine handle is invalid");
        markError(*object);
        return;
    }
    HandleLease lease(_pool, profile, handle);
    void* inst = lease.instance();
    // The archive settings come with the client's request, not from the profile.
    _core.CoreSet(inst, OptScanArchivesExtra, object->ArchiveScan() ? 1 : 0);
    // The client's limit is in KB, so 2048 becomes 2097152 bytes. Without archive scanning it is
    // 1, as in archiveOptionValue.
    _core.CoreSet(inst, OptArchiveLimit,
                  object->ArchiveScan() ? static_cast<uint32_t>(object->ArchiveLimitKB() * 1024u) : 1u);

    const std::string requestId = object->filePath();
    NetIOHandler handler(connection, requestId, object->fileLength());
    // A remote client's file is never changed here: a detection is reported, not repaired.
    ScanContext ctx = context(object, profile, &handler, false);
    _core.CoreSet(inst, OptScanContext, &ctx);
    const int32_t rc = _core.CoreSet(inst, OptScan, ScanByCallbacks, &ctx);
    _core.CoreSet(inst, OptScanContext, static_cast<void*>(nullptr));
    SettleRepairs(ctx);
    if (rc != 0) {
        markError(*object);
        _logger.error("Error scanning file \"%s\": %010?X", requestId, static_cast<uint32_t>(rc));
    } else if (object->count() == 0) {
        object->setEngineResult(ResultState::OK, ScanProfile::sectionToString(section()), EngineName);
    }

    bool remoteFailure = false;
    // Looked at after the return code, so that a broken connection, which may itself have failed
    // the scan, gets its specific state. A detection made before the break is kept by markFailure.
    switch (handler.ConnectionState()) {
    case Connection::DISK_WRITE_FAILED:
    case Connection::DISK_READ_FAILED:
    case Connection::CLIENT_ABORTED:
        // Trouble on the client's side, such as its disk or an abort, leaves remoteFailure unset;
        // connection and key failures below set it.
        markFailure(*object, ResultState::FILEREADERROR);
        break;
    case Connection::INCONSISTENT_MESSAGES:
    case Connection::TIMED_OUT:
    case Connection::INCOMPLETE_MESSAGE:
    case Connection::CONNECTION_RESET:
        markFailure(*object, ResultState::CONNECTIONERROR);
        remoteFailure = true;
        break;
    case Connection::WRONG_KEYS:
        markFailure(*object, ResultState::ENCRYPTIONERROR);
        remoteFailure = true;
        break;
    case Connection::NO_SHARED_KEY:
        markFailure(*object, ResultState::NOENCRYPTIONKEY);
        remoteFailure = true;
        break;
    default:
        break;
    }
    if (remoteFailure && connection) {
        // One value is kept in the default profile, so a later failure replaces the connection id
        // of an earlier one.
        if (auto defaults = ProfileManager::instance().defaultProfile())
            defaults->setValue("RemoteScanFail", connection->GetId());
    }
    // The text is built after all state changes above, so it carries the final result. A
    // connection that is no longer open gets no reply, only a warning in the log.
    if (handler.ConnectionState() == Connection::CONNECTED)
        handler.End(object->toString());
    else
        _logger.warning("No open remote connection for file: %s", requestId);
    // Copied after failed scans too, so a filled key does not show that the scan succeeded.
    key.contentHash = handler.contentHash;
    key.chunks = handler.chunks;
}

AScanEngine::ObjectPtr BDEngine::scanBootSector(const ProfilePtr& profile)
{
    // One walk and its device scans at a time, so each scan sees one complete list.
    std::lock_guard<std::recursive_mutex> walkLock(bootDeviceMutex());
    // The base class call creates the object and runs under the lock, which is recursive and can
    // be taken again by this thread.
    ObjectPtr object = AScanEngine::scanBootSector(profile);
    AHandlePool::HandlePtr handle = _pool.handle(profile, section());
    if (!handle || !handle->instance) {
        markError(*object);
        return object;
    }
    HandleLease lease(_pool, profile, handle);
    void* inst = lease.instance();
    _core.CoreSet(inst, OptScanArchivesExtra, profile->scanArchives(section()) ? 1 : 0);
    _core.CoreSet(inst, OptArchiveLimit, archiveOptionValue(profile, section()));
    // With mayModify false the callback queues no repairs, so this scan has nothing to settle
    // afterwards.
    ScanContext ctx = context(object, profile, nullptr, false);
    _core.CoreSet(inst, OptScanContext, &ctx);
    // All devices share one context and one object. An error on one device does not stop the loop,
    // and markError leaves a detection from an earlier device in place.
    for (const std::string& device : _bootDevices) {
        const int32_t rc = _core.CoreSet(inst, OptScan, ScanDevice, device.c_str());
        if (rc != 0) {
            markError(*object);
            _logger.error("Error scanning device \"%s\": return code %?d, error: %s", device, rc,
                          std::string(static_cast<uint32_t>(rc) == ErrPathAccess ? "path access" : ""));
        }
    }
    // Cleared once, after the last device, since the same context serves the whole loop.
    _core.CoreSet(inst, OptScanContext, static_cast<void*>(nullptr));
    return object;
}

} // namespace VELTRA
