#include "vlavserver/WorkerThread.h"

#include "vlavserver/ServerScanCache.h"

#include "vlavcommon/AProfile.h"
#include "vlavcommon/ProfileManager.h"
#include "vlsocket/SocketAuthenticator.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/Process.h>
#include <Poco/Stopwatch.h>
#include <Poco/String.h>

#include <mutex>
#include <sched.h>
#include <vector>

namespace VELTRA {

namespace {

const std::string InvalidCommand = "ERROR\nInvalid command:\n";
const std::string SkipReply = "SKIP\nObject skipped!\n";
const std::string Masked = "********";
constexpr int32_t ErrorState = ObjectContainer::ScanResult::ERROR;

std::mutex s_hookLock;
WorkerThread::KeyListUpdate s_keyListUpdate;
WorkerThread::ChunkRequestSender s_chunkRequestSender;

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

bool containsNoCase(const std::string& text, const std::string& word)
{
    return Poco::toLower(text).find(Poco::toLower(word)) != std::string::npos;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && Poco::icompare(text.substr(0, prefix.size()), prefix) == 0;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && Poco::icompare(text.substr(text.size() - suffix.size()), suffix) == 0;
}

// Keys whose change loads other code, moves the engines' databases or reconfigures the
// servers and the scan cache.
bool isPrivilegedKey(const std::string& key)
{
    return endsWithNoCase(key, ".LibPath") || endsWithNoCase(key, ".DBPath") || startsWithNoCase(key, "Server.") ||
           startsWithNoCase(key, "RemoteServer.") || startsWithNoCase(key, "ScanCacheClient.");
}

// On-access and default-profile requests get ahead of the requests of other profiles.
void yieldRule(const CommandLine& request)
{
    const std::string name = request.profileName();
    if (name != "SOA" && name != "default" && !name.empty())
        sched_yield();
}

ScanProfile::EngineSection sectionOf(const CommandLine& request)
{
    const std::string argument = request.argument();
    return argument.empty() ? ScanProfile::all : ScanProfile::stringToSection(argument);
}

Poco::SharedPtr<ScanProfile> requireProfile(const CommandLine& request)
{
    auto profile = request.profile();
    if (profile.isNull())
        throw Poco::NullPointerException();
    return profile;
}

// A key whose change the engine manager is told about.
bool isNotifyingKey(const std::string& key)
{
    return key.find("Update.") == std::string::npos && key.find("Server.") == std::string::npos;
}

bool parseUnsigned(const std::string& text, unsigned& value)
{
    return Poco::NumberParser::tryParseUnsigned(text, value, ',');
}

} // namespace

const std::string WorkerThread::PermissionDenied = "ERROR\nPermission denied\n";

WorkerThread::WorkerThread(std::shared_ptr<Socket> connection) : WorkerThread(std::move(connection), Options()) {}

WorkerThread::WorkerThread(std::shared_ptr<Socket> connection, Options options)
    : Poco::Task("ScanThread"),
      m_workerLog(Poco::Logger::get("vlavserver.WorkerThread")),
      m_scanLog(Poco::Logger::get("vlavserver.scanEngine.WorkerThread")),
      m_connection(std::move(connection)),
      m_options(std::move(options))
{
}

WorkerThread::~WorkerThread()
{
    if (!m_connection)
        return;
    const int type = m_connection->Type();
    if ((type == 2 || type == 3) && m_connection->Status() != Socket::SOCKET_CLOSED)
        m_connection->SetStatus(Socket::SOCKET_IDLE);
}

void WorkerThread::SetKeyListUpdate(KeyListUpdate update)
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    s_keyListUpdate = std::move(update);
}

void WorkerThread::SetChunkRequestSender(ChunkRequestSender sender)
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    s_chunkRequestSender = std::move(sender);
}

void WorkerThread::TerminateSocket(std::shared_ptr<Socket> connection)
{
    if (!connection)
        return;
    const int type = connection->Type();
    if (type == 2 || type == 3)
        connection->SetStatus(Socket::SOCKET_CLOSED);
    else if (type == 1)
        connection->Close();
}

bool WorkerThread::DefaultPeerIsRoot(const std::shared_ptr<Socket>& connection)
{
    if (!connection || connection->Type() != 1)
        return false;
    try {
        return SocketAuthenticator::UserId(connection) == 0;
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool WorkerThread::NeedsRoot(const CommandLine& request)
{
    switch (request.command()) {
    case CommandLine::START:
    case CommandLine::STOP:
    case CommandLine::RESTART:
    case CommandLine::RELOAD:
    case CommandLine::UPDATEVDB:
    case CommandLine::KEYLISTCHANGED:
    case CommandLine::CLEANMEMORY:
    case CommandLine::CLEARSTATISTICS:
        return true;
    case CommandLine::SET:
        for (const auto& [key, value] : request.arguments()) {
            if (isPrivilegedKey(key))
                return true;
        }
        return false;
    case CommandLine::UNSET:
        // Unsetting a key removes the keys below it as well: a whole section (which is
        // where an engine's library and database paths sit) or a prefix of the server
        // and cache sections is as privileged as the keys it holds.
        for (const auto& [key, value] : request.arguments()) {
            if (isPrivilegedKey(key) || isPrivilegedKey(key + ".") || key.find('.') == std::string::npos)
                return true;
        }
        return false;
    default:
        return false;
    }
}

bool WorkerThread::AllowedForRemotePeer(const CommandLine& request)
{
    switch (request.command()) {
    case CommandLine::IOSCAN:
    case CommandLine::FIOSCAN:
    case CommandLine::PID:
    case CommandLine::ENGINES:
    case CommandLine::NAME:
    case CommandLine::COREINFO:
    case CommandLine::BASEINFO:
    case CommandLine::DATABASE:
    case CommandLine::STATISTICS:
    case CommandLine::REMOTESERVERIPPORT:
    case CommandLine::REMOTESCANFAIL:
    case CommandLine::PROFILES:
    case CommandLine::GET:
    case CommandLine::DUMP:
        return true;
    default:
        // Unknown words get their usual error reply.
        return !request.isValid();
    }
}

bool WorkerThread::permitted(const CommandLine& request)
{
    // A light agent over TLS with a pre-shared key only scans its own files and reads.
    if (m_connection->Type() == 3 && !AllowedForRemotePeer(request))
        return false;
    if (!NeedsRoot(request))
        return true;
    return m_options.peerIsRoot ? m_options.peerIsRoot(m_connection) : DefaultPeerIsRoot(m_connection);
}

void WorkerThread::runTask()
{
    if (!m_connection) {
        m_workerLog.error("Socket is nullptr");
        return;
    }
    if (isCancelled()) {
        m_scanLog.notice("Worker thread was cancelled before starting.");
        m_connection->ForceClose();
        return;
    }
    std::string text;
    if (m_connection->Read(text) <= 0) {
        m_workerLog.error("Failed to read data from socket");
        m_scanLog.critical("Failed to read data from socket");
        TerminateSocket(m_connection);
        return;
    }
    CommandLine request(text, false);
    Poco::Stopwatch stopwatch;
    stopwatch.start();
    StatisticsElement element;
    std::string reply;
    const auto command = request.command();
    // The scanning words answer themselves and "clearstatistics" is never answered, even
    // when their handler throws.
    bool answeredByHandler = command == CommandLine::SCAN || command == CommandLine::SCANPATH ||
                             command == CommandLine::IOSCAN || command == CommandLine::FIOSCAN ||
                             command == CommandLine::CLEARSTATISTICS;
    try {
        if (!permitted(request)) {
            reply = PermissionDenied;
            element.resultState = ErrorState;
            answeredByHandler = false;
        } else {
            execute(request, reply, element);
        }
    } catch (const Poco::Exception& e) {
        reply = "ERROR : " + std::string(e.name()) + " : " + e.message();
        element.resultState = ErrorState;
    } catch (const std::exception& e) {
        reply = "ERROR : " + std::string(e.what());
        element.resultState = ErrorState;
    } catch (...) {
        reply = "ERROR : unhandled exception\n";
        element.resultState = ErrorState;
    }
    // An empty reply is no reply: a connection never carries an empty message.
    if (!answeredByHandler && !reply.empty())
        m_connection->Send(reply);
    element.processingTimeMicroSec = stopwatch.elapsed();
    StatisticsMonitor::instance().add2Statistics(element);
}

void WorkerThread::execute(CommandLine& request, std::string& reply, StatisticsElement& element)
{
    const auto command = request.command();
    EngineManager& engines = EngineManager::instance();
    auto fail = [&](const std::string& text) {
        reply = text;
        element.resultState = ErrorState;
    };

    switch (command) {
    case CommandLine::START:
        if (engines.initEngines(sectionOf(request)))
            reply = "OK\nEngine(s) loaded and initialized.\n";
        else
            fail("ERROR\nWhile initializing engines!\n");
        break;
    case CommandLine::STOP:
        if (engines.stopEngines(sectionOf(request)))
            reply = "OK\nEngine(s) unloaded.\n";
        else
            fail("ERROR\nEngine(s) can not be unloaded.\n");
        break;
    case CommandLine::RESTART:
        if (engines.restartEngines(request.argument()))
            reply = "OK\nEngine(s) reloaded and initialized.\n";
        else
            fail("ERROR\nWhile initializing engines!\n");
        break;
    case CommandLine::BASEINFO:
        reply = engines.baseInfo(sectionOf(request));
        if (reply.empty())
            fail("ERROR\nSection invalid!\n");
        break;
    case CommandLine::COREINFO:
        if (!engines.initializedEngines().empty())
            reply = engines.coreInfo(sectionOf(request));
        if (reply.empty())
            fail("ERROR\nSection invalid or core NOT initialized!\n");
        break;
    case CommandLine::ENGINES:
        for (const auto section : engines.initializedEngines())
            reply += ScanProfile::sectionToString(section) + "\n";
        break;
    case CommandLine::UPDATEVDB:
        if (request.argument().empty())
            fail("ERROR\nPlease enter only one Engine (VELTRA only)\n");
        else if (engines.updateEngines(sectionOf(request)))
            reply = "OK\nEngine(s) data base updated.\n";
        else
            fail("0\nWhile updating engine(s) data base!\n");
        break;
    case CommandLine::DATABASE:
        reply = engines.database(sectionOf(request));
        if (reply.empty())
            fail("ERROR OR Empty\n");
        break;
    case CommandLine::SCANBOOT:
        // No boot-sector scan is offered to clients.
        yieldRule(request);
        fail("ERROR\nObject invalid!\n");
        break;
    case CommandLine::SCAN:
        ScanFile(request, EngineManager::ScanFileLocalIO, element);
        break;
    case CommandLine::SCANPATH:
        ScanFile(request, EngineManager::ScanFilePath, element);
        break;
    case CommandLine::IOSCAN:
        ScanNetworkIO(request, false, element);
        break;
    case CommandLine::FIOSCAN:
        ScanNetworkIO(request, true, element);
        break;
    case CommandLine::ABORT:
        engines.abortArchiveScan();
        reply = "OK\nAborting current scan (archive only)...\n";
        break;
    case CommandLine::RELOAD:
    case CommandLine::PROFILES:
    case CommandLine::NEW:
    case CommandLine::DELETE:
    case CommandLine::SET:
    case CommandLine::GET:
    case CommandLine::UNSET:
    case CommandLine::DUMP:
        executeProfileWord(request, reply, element);
        break;
    case CommandLine::PID:
        reply = Poco::NumberFormatter::format(static_cast<long>(Poco::Process::id()));
        break;
    case CommandLine::NAME:
        reply = engines.name(sectionOf(request));
        if (reply.empty())
            fail("ERROR\nSection invalid!\n");
        break;
    case CommandLine::KEYLISTCHANGED:
        keyListChanged(reply, element);
        break;
    case CommandLine::STATISTICS:
        reply = StatisticsMonitor::instance().StatisticsAsJson("");
        break;
    case CommandLine::REMOTESERVERIPPORT:
        if (auto profile = ProfileManager::instance().defaultProfile())
            reply = profile->RemoteServerListenPort();
        else
            throw Poco::NullPointerException();
        break;
    case CommandLine::REMOTESCANFAIL:
        if (auto profile = ProfileManager::instance().defaultProfile())
            reply = profile->RemoteScanFail();
        else
            throw Poco::NullPointerException();
        break;
    case CommandLine::CLEARSTATISTICS:
        StatisticsMonitor::instance().Clear();
        break;
    case CommandLine::CLEANMEMORY:
        reply = engines.cleanEngineMemory(ScanProfile::all) ? "Cleaned memory successfully."
                                                            : "Error cleaning the engine's memory.";
        break;
    default:
        fail(InvalidCommand);
        break;
    }
}

void WorkerThread::keyListChanged(std::string& reply, StatisticsElement& element)
{
    KeyListUpdate update = m_options.keyListUpdate;
    if (!update) {
        std::lock_guard<std::mutex> lock(s_hookLock);
        update = s_keyListUpdate;
    }
    for (int attempt = 0; attempt < KeyListAttempts; ++attempt) {
        reply = (update && update()) ? "OK\n" : "ERROR\n";
        if (reply == "OK\n")
            return;
        sleep(m_options.keyListRetryPauseMs);
    }
    element.resultState = ErrorState;
}

void WorkerThread::executeProfileWord(CommandLine& request, std::string& reply, StatisticsElement& element)
{
    ProfileManager& profiles = ProfileManager::instance();
    EngineManager& engines = EngineManager::instance();
    const std::string argument = request.argument();
    auto fail = [&](const std::string& text) {
        reply += text;
        element.resultState = ErrorState;
    };

    switch (request.command()) {
    case CommandLine::PROFILES:
        for (const auto& name : profiles.profiles())
            reply += name + "\n";
        break;
    case CommandLine::NEW:
        if (profiles.create(argument))
            reply = "OK\nProfile created: " + argument + "\n";
        else
            fail("ERROR\nProfile creation failed: " + argument + "\n");
        break;
    case CommandLine::DELETE:
        if (argument.empty()) {
            fail("ERROR\nMissing profile to delete (delete:<profile>)\n");
        } else if (!profiles.remove(argument)) {
            fail("ERROR\nProfile does not exist!\n");
        } else {
            engines.slot_profileChanged(request.profile(), true);
            reply = "OK\nProfile deleted: " + argument + "\n";
        }
        break;
    case CommandLine::RELOAD:
        profiles.reset(argument);
        engines.slot_profileChanged(request.profile(), false);
        reply = "OK\nConfiguration reloaded. Default profile set. Use 'dump' for more information.\n";
        break;
    case CommandLine::GET: {
        if (argument.empty()) {
            fail("ERROR\nMissing parameter to get (get:<section>.<key>)\n");
            break;
        }
        auto profile = requireProfile(request);
        reply = profile->value(argument);
        // Password values never leave the server, whichever word asks for them.
        if (reply != AProfile::KeyNotFound && containsNoCase(argument, "Password"))
            reply = Masked;
        break;
    }
    case CommandLine::SET: {
        auto profile = requireProfile(request);
        const std::string profileName = profiles.name(profile);
        bool notify = false;
        for (const auto& [key, value] : request.arguments()) {
            if (profile->value(key) == value) {
                reply += "OK\nNo changes made!\n";
                continue;
            }
            if (!profile->setValue(key, value)) {
                fail("ERROR\nMissing parameter to set (set:<section>.<key>=<value>)\n");
                continue;
            }
            notify = notify || isNotifyingKey(key);
            reply += Poco::format("OK\n(%s) parameter changed: %s = %s\n", profileName, key,
                                  containsNoCase(key, "Password") ? Masked : value);
        }
        if (notify)
            engines.slot_profileChanged(profile, false);
        break;
    }
    case CommandLine::UNSET: {
        auto profile = requireProfile(request);
        const std::string profileName = profiles.name(profile);
        bool notify = false;
        for (const auto& [key, ignored] : request.arguments()) {
            if (profile->value(key).empty())
                continue;
            profile->deleteKey(key);
            notify = notify || isNotifyingKey(key);
            reply += Poco::format("OK\n(%s) parameter changed: %s = %s\n", profileName, key,
                                  containsNoCase(key, "Password") ? Masked : std::string());
        }
        if (notify)
            engines.slot_profileChanged(profile, false);
        break;
    }
    case CommandLine::DUMP:
        reply = PasswordProtection(requireProfile(request)->toString());
        break;
    default:
        fail(InvalidCommand);
        break;
    }
}

std::string WorkerThread::PasswordProtection(const std::string& dump)
{
    // A value line reads "<key> = <value>"; a key ending in "Password" puts the value
    // 11 characters after the start of that word.
    static const std::string Word = "password";
    static const std::string::size_type ValueOffset = Word.size() + 3;
    std::string result;
    std::string::size_type start = 0;
    while (start < dump.size()) {
        auto end = dump.find('\n', start);
        std::string line = dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? dump.size() : end + 1;
        if (line.size() >= Word.size()) {
            const auto position = Poco::toLower(line).find(Word);
            // A line where the word ends too close to the line's end holds no value to
            // hide (a block header, a value ending in the word): it stays as it is.
            if (position != std::string::npos && position + ValueOffset <= line.size())
                line = line.substr(0, position + ValueOffset) + "XXXXXXXX";
        }
        result += line + "\n";
    }
    return result;
}

void WorkerThread::answer(const std::string& path, const std::string& reply, bool onAccess)
{
    if (onAccess)
        EngineManager::instance().SendAnswers(path, reply);
    else
        m_connection->Send(reply);
}

void WorkerThread::ScanFile(CommandLine& request, EngineManager::ScanType type, StatisticsElement& element)
{
    element.requestType = type == EngineManager::ScanFileLocalIO ? "ScanFileLocalIO" : "ScanFilePath";
    yieldRule(request);
    const std::string path = request.argument();
    if (m_scanLog.information()) // formats only when the line is written
        m_scanLog.information(Poco::format("Scanning '%s' with %s", path, element.requestType));
    auto profile = requireProfile(request);
    const bool onAccess = profile->Name() == "SOA";
    if (onAccess && EngineManager::instance().IsAlreadyScanning(path, m_connection)) {
        m_scanLog.information("File is already being scanned - SKIP");
        return;
    }
    if (!onAccess) {
        element.clientCacheHit = ScanFileShared(request, type, path, profile, false);
        return;
    }
    // Requests waiting for this scan must not stay registered when it fails: they get an
    // error result, and later requests for the path scan it afresh.
    try {
        element.clientCacheHit = ScanFileShared(request, type, path, profile, true);
    } catch (...) {
        ObjectContainer failed(path);
        failed.setState(ObjectContainer::ScanResult::ERROR);
        EngineManager::instance().SendAnswers(path, failed.toString());
        throw;
    }
}

bool WorkerThread::ScanFileShared(CommandLine& request, EngineManager::ScanType type, const std::string& path,
                                  const ProfilePtr& profile, bool onAccess)
{
    EngineManager& engines = EngineManager::instance();
    std::string reply = SkipReply;
    auto object = std::make_shared<ObjectContainer>(path);
    engines.scanFilePreCheck(object, profile);
    if (object->state() == ObjectContainer::ScanResult::SKIP) {
        answer(path, reply, onAccess);
        m_scanLog.information("File result is SKIP");
        return false;
    }
    CacheKey key;
    if (IsFileCleanInCache(request, object, key)) {
        m_scanLog.information("Cache hit - SKIP");
        return true;
    }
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
    answer(path, reply, onAccess);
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
    if (!cache->FileIsSafe(path.c_str(), key))
        return false;
    if (m_scanLog.information())
        m_scanLog.information("Cache hit for file \"" + path + "\" - will not scan it.");
    object->setState(ObjectContainer::ScanResult::OK);
    answer(path, object->toString(), profile->Name() == "SOA");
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
    ChunkRequestSender sender;
    {
        std::lock_guard<std::mutex> lock(s_hookLock);
        sender = s_chunkRequestSender;
    }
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
