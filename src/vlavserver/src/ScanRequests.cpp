// The scanning words of the request interpreter ("scan", "scanpath", "ioscan",
// "fioscan") and their use of the scan cache.
#include "vlavserver/WorkerThread.h"

#include "vlavserver/ScannedFile.h"
#include "vlavserver/ServerScanCache.h"

#include "vlavcommon/ProductStateFiles.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <climits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace VELTRA {

namespace {

const std::string SkipReply = "SKIP\nObject skipped!\n";

// Fields separated by "|", empty fields kept, nothing trimmed.
std::vector<std::string> splitFields(const std::string& text)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find('|', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

Poco::SharedPtr<ScanProfile> requireProfile(const CommandLine& request)
{
    auto profile = request.profile();
    if (profile.isNull())
        throw Poco::NullPointerException();
    return profile;
}

bool parseUnsigned(const std::string& text, unsigned& value)
{
    return Poco::NumberParser::tryParseUnsigned(text, value, ',');
}

// The product's own state files, but for the quarantine's: the client daemon disinfects a
// file as a copy in the quarantine folder, which the engines repair in place.
Veltra::ProductStateFiles StateFilesOutsideTheQuarantine()
{
    using Files = Veltra::ProductStateFiles;
    std::vector<Files::NamedFolder> folders;
    for (const auto& folder : Files::Folders())
        if (folder.names != Files::Names::QuarantineEntries)
            folders.push_back(folder);
    return Files(Files::Files(), folders);
}

// The product's own state files are never repaired in place: users can put text of
// their choosing into them (a path in a report row), and an engine's repair of a test
// string there would cut the report database to nothing. A finding there is answered
// like any other; the bytes stay.
bool IsProductStateFile(const ScannedFile& file)
{
    // Resolved once: the installation root does not change while the server runs.
    static const Veltra::ProductStateFiles stateFiles = StateFilesOutsideTheQuarantine();
    if (file.descriptor() < 0 || file.status().st_uid != 0)
        return false;
#if defined(__APPLE__)
    char path[PATH_MAX];
    if (::fcntl(file.descriptor(), F_GETPATH, path) == -1)
        return false;
    return stateFiles.Holds(path);
#else
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(file.descriptor());
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length > 0 && static_cast<std::size_t>(length) < sizeof path &&
           stateFiles.Holds(std::string(path, static_cast<std::size_t>(length)));
#endif
}

} // namespace

void WorkerThread::answer(const std::string& reply)
{
    if (m_sharedScan)
        EngineManager::instance().SendAnswers(*m_sharedScan, reply);
    else
        m_connection->Send(reply);
}

void WorkerThread::ScanFile(CommandLine& request, EngineManager::ScanType type, StatisticsElement& element)
{
    element.requestType = type == EngineManager::ScanFileLocalIO ? "ScanFileLocalIO" : "ScanFilePath";
    YieldRule(request);
    const std::string path = request.argument();
    if (m_scanLog.information()) // formats only when the line is written
        m_scanLog.information(Poco::format("Scanning '%s' with %s", path, element.requestType));
    auto profile = requireProfile(request);
    const bool onAccess = profile->Name() == "SOA";
    try {
        element.clientCacheHit = ScanFileShared(request, type, path, profile, onAccess);
    } catch (...) {
        // Requests waiting for this scan must not stay registered when it fails: they get
        // an error result, and later requests for the file scan it afresh.
        if (m_sharedScan) {
            ObjectContainer failed(path);
            failed.setState(ObjectContainer::ScanResult::ERROR);
            EngineManager::instance().SendAnswers(*m_sharedScan, failed.toString());
            m_sharedScan.reset();
        }
        throw;
    }
}

bool WorkerThread::ScanFileShared(CommandLine& request, EngineManager::ScanType type, const std::string& path,
                                  const ProfilePtr& profile, bool onAccess)
{
    EngineManager& engines = EngineManager::instance();
    std::string reply = SkipReply;
    auto object = std::make_shared<ObjectContainer>(path);
    // The profile's tests of the name come first: a path they refuse is not opened.
    engines.scanFileNamePreCheck(object, profile);
    // The file is opened once, here (or handed over by a root peer); the tests of the file
    // judge it from the status taken as it was opened, the cache lookup and the engines
    // read this very file and a repair changes it only where the peer who asked may
    // write it.
    std::unique_ptr<ScannedFile> file;
    if (object->state() != ObjectContainer::ScanResult::SKIP) {
        file = m_handedOver ? std::make_unique<ScannedFile>(std::move(m_handedOver))
                            : std::make_unique<ScannedFile>(path, m_peer);
        if (!file->isOpen())
            object->setState(ObjectContainer::ScanResult::SKIP);
        else
            engines.scanFileStatusPreCheck(object, profile, file->status());
    }
    // Skipped before any scan: answered alone, nothing to share.
    if (object->state() == ObjectContainer::ScanResult::SKIP) {
        m_connection->Send(reply);
        m_scanLog.information("File result is SKIP");
        return false;
    }
    // On-access requests for the same file share one scan. The file is the one this
    // request opened (or was handed): a request for another file now at the same path
    // (the on-access daemon hands over the file whose open waits) is scanned on its own.
    if (onAccess) {
        const EngineManager::SharedScanKey shared{path, file->status().st_dev, file->status().st_ino};
        if (engines.IsAlreadyScanning(shared, m_connection)) {
            m_scanLog.information("File is already being scanned - SKIP");
            return false;
        }
        m_sharedScan = shared;
    }
    CacheKey key;
    key.fileDescriptor = file->descriptor();
    key.fileLength = file->status().st_size;
    key.mayModify = m_peer.mayWrite(file->status()) && !IsProductStateFile(*file);
    if (IsFileCleanInCache(request, object, key)) {
        m_scanLog.information("Cache hit - SKIP");
        return true;
    }
    // An engine that opens the path itself would open it as root, and read (or repair)
    // whatever the path names by then: for a peer other than root every scan goes
    // through the file opened with his rights.
    if (type == EngineManager::ScanFilePath && !m_peer.isRoot())
        type = EngineManager::ScanFileLocalIO;
    bool scanned = false;
    if (profile->skipable()) {
        if (engines.ready()) {
            engines.scanFile(object, profile, type, key);
            scanned = true;
        }
    } else {
        WaitForScanEngineReady();
        engines.scanFile(object, profile, type, key);
        scanned = true;
    }
    if (scanned)
        reply = object->toString();
    updateCache(profile, object, key);
    answer(reply);
    m_sharedScan.reset();
    if (m_scanLog.information())
        m_scanLog.information(Poco::format("Result: %s", reply));
    return false;
}

void WorkerThread::ScanNetworkIO(CommandLine& request, bool force, StatisticsElement& element)
{
    element.requestType = force ? "ForceRemoteScan" : "RemoteScan";
    EngineManager& engines = EngineManager::instance();
    auto profile = requireProfile(request);
    const std::string argument = request.argument();
    auto object = std::make_shared<ObjectContainer>(std::string());
    CacheKey key;
    ParseIOScanRequest(argument, object, key);
    if (!force && profile->ScanCacheClientEnabled() && isRemoteCacheHit(profile, object, key)) {
        element.remoteCacheHit = true;
        element.fileSizeBytes = ParseIOScanFileSize(argument);
        return;
    }
    if (profile->skipable()) {
        if (engines.ready())
            engines.scanFileNetworkIO(object, profile, m_connection, key);
    } else {
        WaitForScanEngineReady();
        engines.scanFileNetworkIO(object, profile, m_connection, key);
    }
    updateCache(profile, object, key);
    element.resultState = object->state();
    element.fileSizeBytes = ParseIOScanFileSize(argument);
    // The plug-in marks a failed remote client in its own profiles; "remotescanfail"
    // answers from this program's default profile, so the mark is made here too.
    const auto state = object->state();
    if (state == ObjectContainer::ScanResult::CONNECTIONERROR || state == ObjectContainer::ScanResult::NOENCRYPTIONKEY ||
        state == ObjectContainer::ScanResult::ENCRYPTIONERROR) {
        if (auto defaults = ProfileManager::instance().defaultProfile())
            defaults->setValue("RemoteScanFail", m_connection->GetId());
    }
}

void WorkerThread::WaitForScanEngineReady()
{
    EngineManager& engines = EngineManager::instance();
    while (!isCancelled()) {
        if (engines.ready())
            return;
        sleep(m_options.engineReadyPollMs);
    }
}

uint32_t WorkerThread::ParseIOScanFileSize(const std::string& argument)
{
    const auto fields = splitFields(argument);
    unsigned size = 0;
    if (fields.size() < 2 || !parseUnsigned(fields[1], size))
        return 0;
    return size;
}

bool WorkerThread::IsFileCleanInCache(CommandLine& request, ObjectPtr object, CacheKey& key)
{
    auto profile = requireProfile(request);
    if (!profile->ScanCacheClientEnabled())
        return false;
    EngineManager& engines = EngineManager::instance();
    key.archiveLimit = profile->maxArchiveSize(ScanProfile::EngineA) / 1024;
    if (!engines.initializedEngines().empty()) {
        if (const std::time_t time = engines.lastSigUpdate(ScanProfile::EngineA); time != 0)
            key.signatureTime = time;
    }
    const std::string path = request.argument();
    ScanCache* cache = nullptr;
    try {
        cache = &ServerScanCache::get();
    } catch (const Poco::NotFoundException&) {
        m_workerLog.error("The scan cache is not available. Skipping cache hit checks.");
        m_scanLog.critical("The scan cache is not available. Skipping cache hit checks.");
        return false;
    }
    if (m_scanLog.information())
        m_scanLog.information("Checking cache for file \"" + path + "\"\"");
    const bool safe =
        key.fileDescriptor >= 0 ? cache->FileIsSafe(key.fileDescriptor, key) : cache->FileIsSafe(path.c_str(), key);
    if (!safe)
        return false;
    if (m_scanLog.information())
        m_scanLog.information("Cache hit for file \"" + path + "\" - will not scan it.");
    object->setState(ObjectContainer::ScanResult::OK);
    answer(object->toString());
    m_sharedScan.reset();
    return true;
}

void WorkerThread::updateCache(ProfilePtr profile, ObjectPtr object, CacheKey& key)
{
    // Only a clean result that every loaded engine reported is remembered.
    if (!object || object->state() != ObjectContainer::ScanResult::OK ||
        object->EngineResultCount() != EngineManager::instance().EngineWrapperCount() || profile.isNull() ||
        !profile->ScanCacheClientEnabled() || profile->ScanCacheClientReadOnly())
        return;
    if (!profile->scanArchives(ScanProfile::EngineA))
        key.archiveLimit = 0xFFFFFFFFu;
    ScanCache* cache = nullptr;
    try {
        cache = &ServerScanCache::get();
    } catch (const Poco::NotFoundException&) {
        m_workerLog.error("The scan cache is not available. Skipping cache hit checks.");
        m_scanLog.critical("The scan cache is not available. Skipping cache hit checks.");
        return;
    }
    cache->StoreFile(key);
    cache->StoreBDChunks(key, key.chunks);
}

bool WorkerThread::ParseIOScanRequest(const std::string& argument, ObjectPtr object, CacheKey& key)
{
    if (!object || argument.empty())
        return false;
    EngineManager& engines = EngineManager::instance();
    if (!engines.initializedEngines().empty()) {
        if (const std::time_t time = engines.lastSigUpdate(ScanProfile::EngineA); time != 0)
            key.signatureTime = time;
    }
    const auto fields = splitFields(argument);
    object->setFilePath(fields[0]);
    if (fields.size() < 8)
        return false;
    unsigned number = 0;
    if (parseUnsigned(fields[1], number)) {
        key.fileSize = number;
        object->setFileLength(number);
    }
    if (parseUnsigned(fields[3], number))
        key.fileId = number;
    int archives = 1;
    const bool archivesOff = Poco::NumberParser::tryParse(fields[4], archives, ',') && archives == 0;
    if (archivesOff)
        object->ArchiveScan(false);
    if (parseUnsigned(fields[5], number)) {
        key.archiveLimit = number;
        if (!archivesOff)
            object->ArchiveLimitKB(number);
    }
    if (parseUnsigned(fields[6], number))
        key.contentHash = number;
    if (parseUnsigned(fields[7], number) && number < 4)
        key.cacheKeyCode = number;
    return true;
}

bool WorkerThread::isRemoteCacheHit(ProfilePtr, ObjectPtr object, CacheKey& key)
{
    if (key.fileId == 0)
        return false;
    EngineManager& engines = EngineManager::instance();
    auto logBoth = [this](const std::string& text) {
        m_workerLog.error(text);
        m_scanLog.critical(text);
    };
    if (engines.initializedEngines().empty()) {
        logBoth("Last signature update time not available, because no scan engines are initialized.");
        return false;
    }
    const std::time_t time = engines.lastSigUpdate(ScanProfile::EngineA);
    if (time == 0) {
        logBoth("engine A did not return the last signature update time.");
        return false;
    }
    key.signatureTime = time;
    ScanCache* cache = nullptr;
    try {
        cache = &ServerScanCache::get();
    } catch (const Poco::NotFoundException&) {
        logBoth("The scan cache is not available. Skipping cache hit checks.");
        return false;
    }
    key.contentHash = cache->ContentHashFromDB(key);
    if (key.contentHash == 0)
        return false;
    if (!cache->GetBDChunks(key, key.chunks) || key.chunks.empty())
        return false;
    ChunkRequestSender sender = chunkRequestSender();
    // Without the remote-scan protocol there is no way to let the client settle the
    // result; the file is then scanned as usual.
    if (!sender) {
        m_workerLog.error("No chunk-hash request sender available; scanning the file.");
        return false;
    }
    sender(m_connection, object->filePath(), key, key.chunks);
    return true;
}

} // namespace VELTRA
