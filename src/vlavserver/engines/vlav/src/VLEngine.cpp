/*
 * Runs scans through the engine library, reached by process-wide function pointers. initCore loads
 * the library, binds the pointers and initializes it; until then scans are refused and their
 * objects marked ERROR. A scan prepares the calling thread, sends the profile's switches and hands
 * the library a context, through which the static callback writes detections into the scanned
 * object. uninitCore releases the library and clears the pointers for every engine object in the
 * process.
 */
#include "vlavengine/VLEngine.h"

#include "vlavengine/VLDataBase.h"
#include "vlavengine/VLProfile.h"

#include "scancache/CacheKey.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlutil/HeldLogger.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cctype>
#include <type_traits>

namespace VLFPtrs {
VLAVInitialize_t VLAVInitialize = nullptr;
VLAVScanFile_t VLAVScanFile = nullptr;
VLAVGetStringValue_t VLAVGetStringValue = nullptr;
VLAVGetIntegerValue_t VLAVGetIntegerValue = nullptr;
VLAVSetStringValue_t VLAVSetStringValue = nullptr;
VLAVSetIntegerValue_t VLAVSetIntegerValue = nullptr;
VLAVUpdate_t VLAVUpdate = nullptr;
VLAVInitThread_t VLAVInitThread = nullptr;
VLAVReleaseThread_t VLAVReleaseThread = nullptr;
VLAVGetVersion_t VLAVGetVersion = nullptr;
VLAVSetCallback_t VLAVSetCallback = nullptr;
VLAVRelease_t VLAVRelease = nullptr;

namespace {
// VLAVRelease is left out because releaseAll still has to call it.
void clearAllButRelease()
{
    VLAVInitialize = nullptr;
    VLAVScanFile = nullptr;
    VLAVGetStringValue = nullptr;
    VLAVGetIntegerValue = nullptr;
    VLAVSetStringValue = nullptr;
    VLAVSetIntegerValue = nullptr;
    VLAVUpdate = nullptr;
    VLAVInitThread = nullptr;
    VLAVReleaseThread = nullptr;
    VLAVGetVersion = nullptr;
    VLAVSetCallback = nullptr;
}
} // namespace

// A second call finds VLAVRelease null and does nothing, so stopping an engine and unloading the
// plug-in can both end here.
void releaseAll()
{
    clearAllButRelease();
    if (VLAVRelease) {
        VLAVRelease();
        VLAVRelease = nullptr;
    }
}

// Serves the failure paths of initCore, where the pointers must go without a VLAVRelease call.
void forgetAll()
{
    clearAllButRelease();
    VLAVRelease = nullptr;
}
} // namespace VLFPtrs

namespace VELTRA {

namespace {

using ScanContext = VLEngine::ScanContext;

// Keeps the null test and the assignment of each pointer together when several engines start at
// once.
std::mutex s_bindMutex;

// Covers just the pointers a scan calls. coreInfo and updateCore test the one they need
// themselves.
bool entryPointsBound()
{
    return VLFPtrs::VLAVInitThread && VLFPtrs::VLAVReleaseThread && VLFPtrs::VLAVScanFile &&
           VLFPtrs::VLAVSetCallback && VLFPtrs::VLAVSetIntegerValue;
}

// Library strings may be null, and building a std::string from null is undefined.
const char* text(const char* s)
{
    return s ? s : "";
}

// The name of a reported object: a name the library built from the descriptor's name it
// was given carries the file's own path instead.
std::string reportedName(const ScanContext& scan, const std::string& stream)
{
    // With readAs "/proc/self/fd/7" and the file "/tmp/a.zip", "/proc/self/fd/7/x" becomes
    // "/tmp/a.zip/x". "/proc/self/fd/71" shares the prefix but goes on with a digit, so it names
    // another descriptor and stays as it is. An empty readAs means the library was given the real
    // path.
    if (scan.readAs.empty() || stream.compare(0, scan.readAs.size(), scan.readAs) != 0 ||
        (stream.size() > scan.readAs.size() && std::isdigit(static_cast<unsigned char>(stream[scan.readAs.size()]))))
        return stream;
    return scan.object->filePath() + stream.substr(scan.readAs.size());
}

// A failed scan marks the object ERROR, but never hides a detection already made.
void markError(ObjectContainer& object)
{
    // Any state other than these three is overwritten, OK included.
    const auto state = object.state();
    if (state == ObjectContainer::ScanResult::INFECTED || state == ObjectContainer::ScanResult::SUSPICIOUS ||
        state == ObjectContainer::ScanResult::CURED)
        return;
    object.setState(ObjectContainer::ScanResult::ERROR);
}

} // namespace

const std::string VLEngine::_s_sLibraryName = "vlav.so";
std::mutex VLEngine::_mutex;

VLEngine::TUpdateData::TUpdateData(const std::string& folder) : signatureFolder(folder) {}

VLEngine::VLEngine() : _logger(Poco::Logger::get("vlavserver.VLEngine"))
{
    _database = new VLDataBase;
}

// The stop has to happen here: once the base destructor runs, virtual calls no longer reach this
// class's overrides.
VLEngine::~VLEngine()
{
    // The entry points must not outlive the library the base destructor unloads.
    if (isInitialized())
        uninitCore();
}

std::string VLEngine::name() const
{
    return "VLEngine";
}

std::string VLEngine::libName() const
{
    return _s_sLibraryName;
}

bool VLEngine::isInitialized() const
{
    // _status starts at 1, takes the result of VLAVInitialize in initCore and returns to 1 in
    // uninitCore; only 0 counts as started.
    return _status == 0;
}

// Every failure after the base class's step unloads the library and forgets the pointers, so a
// later attempt binds them afresh.
bool VLEngine::initCore(ScanProfile::EngineSection section)
{
    if (!AScanEngine::initCore(section))
        return false;
    const std::string folder = _database->path();
    if (!InitializeVLAVFunctions(folder)) {
        _logger.error("failed to initialize VLAV pointers");
        // Pointers into a library that is about to be unloaded must not survive:
        // a later release call would jump into unmapped code.
        VLFPtrs::forgetAll();
        unloadLibrary();
        return false;
    }
    // Kept in _status, so this result decides what isInitialized reports.
    _status = VLFPtrs::VLAVInitialize(folder.c_str());
    if (_status != 0) {
        _logger.error(Poco::format("Initializing core failed: %?d", _status));
        unloadLibrary();
        VLFPtrs::forgetAll();
        return false;
    }
    _logger.information(Poco::format("Initialize core\nVLAV path    : %s\nDB path      : %s", libraryPath(), folder));
    return true;
}

// Binds the entry points, initializes the library and installs the scan callback. On failure,
// pointers bound so far stay set; the caller has to clear them, as initCore does with forgetAll.
bool VLEngine::InitializeVLAVFunctions(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_bindMutex);
    // Only pointers that are still null are looked up.
    auto bindEntryPoint = [this](auto& pointer, const char* symbol) {
        // The parameter is a reference, so decltype yields a reference type; removing it gives the
        // function pointer type the cast needs.
        if (!pointer)
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(librarySymbol(symbol));
    };
    try {
        bindEntryPoint(VLFPtrs::VLAVInitialize, "VLAVInitialize");
        bindEntryPoint(VLFPtrs::VLAVInitThread, "VLAVInitThread");
        bindEntryPoint(VLFPtrs::VLAVSetCallback, "VLAVSetCallback");
        bindEntryPoint(VLFPtrs::VLAVScanFile, "VLAVScanFile");
        bindEntryPoint(VLFPtrs::VLAVUpdate, "VLAVUpdate");
        bindEntryPoint(VLFPtrs::VLAVSetStringValue, "VLAVSetStringValue");
        bindEntryPoint(VLFPtrs::VLAVSetIntegerValue, "VLAVSetIntegerValue");
        bindEntryPoint(VLFPtrs::VLAVGetStringValue, "VLAVGetStringValue");
        bindEntryPoint(VLFPtrs::VLAVGetIntegerValue, "VLAVGetIntegerValue");
        bindEntryPoint(VLFPtrs::VLAVGetVersion, "VLAVGetVersion");
        bindEntryPoint(VLFPtrs::VLAVReleaseThread, "VLAVReleaseThread");
        bindEntryPoint(VLFPtrs::VLAVRelease, "VLAVRelease");
    } catch (const Poco::NotFoundException& e) {
        _logger.error(Poco::format("Could not find all required symbols in engine library %s; message %s",
                                   libraryPath(), e.message()));
        return false;
    } catch (const Poco::Exception& e) {
        _logger.error(Poco::format("ld symb failed %s", e.displayText()));
        return false;
    }
    const int result = VLFPtrs::VLAVInitialize(folder.c_str());
    switch (result) {
    case VLAV::Success:
        // One static callback serves all engines. What belongs to a single scan reaches it through
        // the context pointer.
        VLFPtrs::VLAVSetCallback(&VLEngine::callback_scanFile);
        return true;
    case VLAV::EngineNotInitialized:
        _logger.error(Poco::format("%s EngineNotInitialized", std::string("InitializeVLAVFunctions")));
        break;
    case VLAV::InvalidHandle:
        _logger.error(Poco::format("%s InvalidHandle", std::string("InitializeVLAVFunctions")));
        break;
    case VLAV::UnknownError:
        _logger.error(Poco::format("%s UnknownError", std::string("InitializeVLAVFunctions")));
        break;
    default:
        _logger.error(Poco::format("%s error %d", std::string("InitializeVLAVFunctions"), result));
        break;
    }
    return false;
}

// VLAVRelease is library code, so it is called before the base class's own shutdown. Resetting
// _status first makes isInitialized false from the start, and the destructor does not stop the
// engine again.
void VLEngine::uninitCore()
{
    _status = 1;
    VLFPtrs::releaseAll();
    _logger.information("VLEngine uninit");
    AScanEngine::uninitCore();
}

// Gives an empty map while the library is not bound; a null answer from the library becomes an
// empty value.
InfoMap VLEngine::coreInfo()
{
    InfoMap info;
    if (!VLFPtrs::VLAVGetStringValue)
        return info;
    info["Version"] = text(VLFPtrs::VLAVGetStringValue("Engine"));
    info["DBase"] = text(VLFPtrs::VLAVGetStringValue("Data"));
    info["LastUpdate"] = text(VLFPtrs::VLAVGetStringValue("Info"));
    return info;
}

InfoMap VLEngine::baseInfo()
{
    if (_database.isNull())
        throw Poco::NullPointerException("engine has no signature database");
    return _database->baseInfo();
}

std::string VLEngine::database() const
{
    if (_database.isNull())
        throw Poco::NullPointerException("engine has no signature database");
    return _database->path();
}

// Requires bound entry points, which both callers check first. The lock keeps one thread's series
// of settings from mixing with another's.
void VLEngine::SetScanOptions(const VLProfile& profile, ScanProfile::EngineSection section)
{
    std::lock_guard<std::mutex> lock(_mutex);
    VLFPtrs::VLAVSetCallback(&VLEngine::callback_scanFile);
    bool on = true;
    const bool archives = profile.scanArchives(section);
    VLFPtrs::VLAVSetIntegerValue("ArchiveScanEnabled", archives ? 1 : 0, on);
    if (archives) {
        const unsigned int maxSize = profile.maxArchiveSize(section);
        // A limit of 0 is passed as -1, while 100 goes through as 100. The cast matters: with a
        // plain unsigned int in the other branch, -1 would turn into 4294967295 before being
        // widened.
        VLFPtrs::VLAVSetIntegerValue("ArchiveSizeLimit", maxSize > 0 ? static_cast<int64_t>(maxSize) : -1, on);
    }
    VLFPtrs::VLAVSetIntegerValue("StaticScanEnabled", profile.staticScan(section), on);
    VLFPtrs::VLAVSetIntegerValue("PatternScanEnabled", profile.patternScan(section), on);
    VLFPtrs::VLAVSetIntegerValue("VLScriptScanEnabled", profile.scriptScan(section), on);
    VLFPtrs::VLAVSetIntegerValue("FileTypeOutputEnabled", profile.fileTypeOutput(section), on);
    VLFPtrs::VLAVSetIntegerValue("FileSizeOutpuEnabled", profile.FileSizeOutput(section), on);
    VLFPtrs::VLAVSetIntegerValue("MD5OutputEnabled", profile.md5Output(section), on);
    VLFPtrs::VLAVSetIntegerValue("MMHOutputEnabled", profile.mmhOutput(section), on);
}

void VLEngine::scanFilePath(ObjectPtr& object, const ProfilePtr& profile)
{
    if (!object)
        throw Poco::NullPointerException("no scan object");
    // The empty name makes scan use the object's own path.
    scan(object, profile, std::string());
}

// Descriptor 7 is passed on as "/proc/self/fd/7"; a negative one falls back to the path. The
// descriptor must stay open until scan returns, because the library opens that name during the
// call.
void VLEngine::scanFileLocalIO(ObjectPtr& object, const ProfilePtr& profile, CacheKey& key)
{
    if (!object)
        throw Poco::NullPointerException("no scan object");
    // The library opens what it is given by name. The file the scan server opened (with
    // the rights of the peer who asked) is given by its descriptor's name, so the library
    // reads that very file, never what the path may name by now.
    scan(object, profile, key.fileDescriptor >= 0 ? "/proc/self/fd/" + std::to_string(key.fileDescriptor)
                                                  : std::string());
}

// Common path of both file scans. Each early exit marks the object ERROR and logs it, so the
// caller learns of a failure from the object's state.
void VLEngine::scan(ObjectPtr& object, const ProfilePtr& profile, const std::string& readAs)
{
    // A file this engine could not scan is never left looking clean.
    if (!entryPointsBound()) {
        markError(*object);
        _logger.error(Poco::format("Engine %s is not started; file not scanned: %s", name(), object->filePath()));
        return;
    }
    // A failure returns before the release guard below exists, so VLAVReleaseThread is not called
    // for a thread that never started.
    const int threadResult = VLFPtrs::VLAVInitThread();
    if (threadResult != 0) {
        markError(*object);
        _logger.error(Poco::format("Error in engine %s while starting the scan of file: %s, return code: %?d", name(),
                                   object->filePath(), threadResult));
        return;
    }
    // Pairs the thread start with its release on every way out, including exceptions such as the
    // one VLProfile raises for an empty profile. Being declared before the context and the view,
    // it is destroyed after them.
    struct ThreadRelease {
        ~ThreadRelease() { VLFPtrs::VLAVReleaseThread(); }
    } release;
    // Lives on the stack, so the library may use the pointer only during VLAVScanFile.
    ScanContext context{object, profile, section(), readAs};
    VLProfile view(profile);
    SetScanOptions(view, section());
    const std::string path = object->filePath();
    // Only the library sees the descriptor name; log messages keep the file's own path.
    const std::string target = readAs.empty() ? path : readAs;
    const int result = VLFPtrs::VLAVScanFile(target.c_str(), &context);
    if (result != 0) {
        markError(*object);
        _logger.error(
            Poco::format("Error in engine %s while scanning file: %s, return code: %?d", name(), path, result));
    } else if (object->count() == 0) {
        // Reached only when the library returned 0 and the object holds no results, so OK is not
        // added beside a detection.
        object->setEngineResult(ObjectContainer::ScanResult::OK, ScanProfile::sectionToString(section()), name());
    }
}

void VLEngine::scanFileNetworkIO(ObjectPtr&, const ProfilePtr&, std::shared_ptr<Socket>, CacheKey&) {}

// Nothing from a profile is kept between scans, as SetScanOptions sends the switches anew each
// time.
void VLEngine::resetProfileHandles(const ProfilePtr&) {}

AScanEngine::ObjectPtr VLEngine::scanBootSector(const ProfilePtr& profile)
{
    // Held from the base class's call to the end of the loop, so _bootDevices is read under the
    // same lock.
    std::lock_guard<std::recursive_mutex> lock(bootDeviceMutex());
    if (!entryPointsBound()) {
        // The base class still supplies an object, so the caller gets one to read the ERROR state
        // from.
        auto object = AScanEngine::scanBootSector(profile);
        markError(*object);
        _logger.error(Poco::format("Engine %s is not started; boot sectors not scanned", name()));
        return object;
    }
    VLFPtrs::VLAVInitThread();
    struct ThreadRelease {
        ~ThreadRelease() { VLFPtrs::VLAVReleaseThread(); }
    } release;
    VLProfile view(profile);
    SetScanOptions(view, section());
    auto object = AScanEngine::scanBootSector(profile);
    // Built only now because it needs the object from the base class. The empty last field leaves
    // reported device names unchanged.
    ScanContext context{object, profile, section(), {}};
    // One object collects the results of all devices. A failed device marks it, and the loop goes
    // on with the next.
    for (const auto& device : _bootDevices) {
        _logger.information(Poco::format("Scanning boot sector device: %s", device));
        const int result = VLFPtrs::VLAVScanFile(device.c_str(), &context);
        if (result != 0) {
            markError(*object);
            _logger.error(
                Poco::format("Error in engine %s while scanning file: %s, return code: %?d", name(), device, result));
        }
    }
    return object;
}

// Called by the library from within VLAVScanFile, with the ScanContext given there. Only the
// progress status can return false; every other status returns true, even when its data is
// missing.
bool VLEngine::callback_scanFile(VLAV::VLAVStatus status, VLAV::ScanData* data, void* context, bool&)
{
    // Looked up once: the library calls back several times for every file, and the
    // logger registry's look-up takes a process-wide lock.
    static Poco::Logger& logger = Veltra::HeldLogger("vlavserver.VLEngine");
    auto* scan = static_cast<ScanContext*>(context);
    switch (status) {
    case VLAV::StatusProgress:
        if (!data)
            logger.error("Error scan data pointer is null");
        // The abort flag is polled at each progress report, and a set flag turns the return value
        // to false.
        return !AScanEngine::isSODArchiveScanAborted();
    case VLAV::StatusObjectDone:
        if (!data)
            logger.error("Error scan data pointer is null");
        return true;
    case VLAV::StatusProblem:
        logger.warning("Status   : [PROBLEM]");
        if (!data)
            logger.error("Scan data pointer is null");
        else
            logger.warning(Poco::format("Stream   : %s\nStage    : %s\nMessage  : %s", std::string(text(data->stream)),
                                        std::string(text(data->stage)), std::string(text(data->message))));
        // A problem report marks the object even without data, since the error state does not
        // depend on the details.
        if (scan && scan->object)
            markError(*scan->object);
        return true;
    case VLAV::StatusInfected:
        // Recorded only with a context, an object and a non-empty stream and stage. text turns
        // null into an empty string, so the test also rules out null before data->stream is made
        // into a std::string.
        if (data && scan && scan->object && *text(data->stream) && *text(data->stage))
            scan->object->addScanResult(ObjectContainer::ScanResult::INFECTED, reportedName(*scan, data->stream),
                                        ScanProfile::sectionToString(scan->section), text(data->message), 0);
        return true;
    default:
        return true;
    }
}

} // namespace VELTRA
