#include "vlavserver/WorkerThread.h"

#include "vlavserver/ProfileCommands.h"

#include "vlavcommon/AProfile.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Process.h>
#include <Poco/Stopwatch.h>
#include <Poco/String.h>

#include <mutex>
#include <sched.h>
#include <vector>

namespace VELTRA {

namespace {

const std::string InvalidCommand = "ERROR\nInvalid command:\n";
constexpr int32_t ErrorState = ObjectContainer::ScanResult::ERROR;

std::mutex s_hookLock;
WorkerThread::KeyListUpdate s_keyListUpdate;
WorkerThread::ChunkRequestSender s_chunkRequestSender;

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && Poco::icompare(text.substr(0, prefix.size()), prefix) == 0;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && Poco::icompare(text.substr(text.size() - suffix.size()), suffix) == 0;
}

// Keys whose change loads other code, moves the engines' databases, reconfigures the
// servers and the scan cache, or names who created a profile.
bool isPrivilegedKey(const std::string& key)
{
    return endsWithNoCase(key, ".LibPath") || endsWithNoCase(key, ".DBPath") || startsWithNoCase(key, "Server.") ||
           startsWithNoCase(key, "RemoteServer.") || startsWithNoCase(key, "ScanCacheClient.") ||
           startsWithNoCase(key, AProfile::CreatorKey);
}

ScanProfile::EngineSection sectionOf(const CommandLine& request)
{
    const std::string argument = request.argument();
    return argument.empty() ? ScanProfile::all : ScanProfile::stringToSection(argument);
}

} // namespace

const std::string WorkerThread::PermissionDenied = "ERROR\nPermission denied\n";

void WorkerThread::YieldRule(const CommandLine& request)
{
    // On-access and default-profile requests get ahead of the requests of other profiles.
    const std::string name = request.profileName();
    if (name != "SOA" && name != "default" && !name.empty())
        sched_yield();
}

WorkerThread::ChunkRequestSender WorkerThread::chunkRequestSender()
{
    std::lock_guard<std::mutex> lock(s_hookLock);
    return s_chunkRequestSender;
}

namespace {

// Looked up once: the logger registry's look-up takes a process-wide lock, and a worker
// is made for every connection.
Poco::Logger& workerLog()
{
    static Poco::Logger& log = Poco::Logger::get("vlavserver.WorkerThread");
    return log;
}

Poco::Logger& scanLog()
{
    static Poco::Logger& log = Poco::Logger::get("vlavserver.scanEngine.WorkerThread");
    return log;
}

} // namespace

WorkerThread::WorkerThread(std::shared_ptr<Socket> connection) : WorkerThread(std::move(connection), Options()) {}

WorkerThread::WorkerThread(std::shared_ptr<Socket> connection, Options options)
    : Poco::Task("ScanThread"),
      m_workerLog(workerLog()),
      m_scanLog(scanLog()),
      m_connection(std::move(connection)),
      m_options(std::move(options))
{
    // An in-process connection (the one-shot scan) is served without a request cycle: its
    // peer, this very process, is known from the start.
    if (m_connection && m_connection->Type() == 0)
        m_peer = PeerIdentity::OfProcess();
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

std::string WorkerThread::peerText()
{
    if (m_peer.known)
        return "uid " + std::to_string(m_peer.uid);
    return "the remote client " + m_connection->GetPeerName();
}

bool WorkerThread::permitted(const CommandLine& request)
{
    // A light agent over TLS with a pre-shared key only scans its own files and reads.
    if (m_connection->Type() == 3 && !AllowedForRemotePeer(request))
        return false;
    return !NeedsRoot(request) || m_peer.isRoot();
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
    // Who asks decides how much is read: the peer is known (the kernel took it at the
    // connect) before any byte of the request.
    m_peer = m_options.peerOf ? m_options.peerOf(m_connection) : PeerIdentity::Of(m_connection);
    const bool bounded = !m_peer.isRoot();
    std::string text;
    int read = 0;
    {
        // Only the request is held to it: a remote scan's data replies that follow on the
        // same connection keep the socket's own bound.
        const std::uint32_t limit = m_connection->ReadLimit();
        if (bounded)
            m_connection->SetReadLimit(m_options.bounds.maxFrameBytes());
        read = m_connection->ReadWithDescriptor(text, m_handedOver);
        m_connection->SetReadLimit(limit);
    }
    Poco::Stopwatch stopwatch;
    stopwatch.start();
    StatisticsElement element;
    // A request refused as it is read: the invalid-request reply, one log line, recorded.
    auto refuse = [&](const std::string& why) {
        m_workerLog.warning("Refused a request of " + peerText() + ": " + why);
        element.resultState = ErrorState;
        m_connection->Send(InvalidCommand);
        element.processingTimeMicroSec = stopwatch.elapsed();
        StatisticsMonitor::instance().add2Statistics(element);
    };
    if (read <= 0) {
        if (bounded && m_connection->RefusedLength() > 0) {
            // The payload stays unread: the connection cannot carry another request.
            refuse(Poco::format("it announced %s bytes, at most %u are taken", std::to_string(m_connection->RefusedLength()),
                                m_options.bounds.maxFrameBytes()));
            TerminateSocket(m_connection);
            return;
        }
        m_workerLog.error("Failed to read data from socket");
        m_scanLog.critical("Failed to read data from socket");
        TerminateSocket(m_connection);
        return;
    }
    // Only root hands files over: anyone else's scans open their files with their rights.
    if (!m_peer.isRoot())
        m_handedOver.reset();
    std::string reply;
    // A path ends at a NUL byte: "scan:/etc/shadow" followed by NUL and more would scan
    // another file than the line names. Such a line is no request.
    if (text.find('\0') != std::string::npos) {
        m_workerLog.error("Refused a request line that holds a NUL byte");
        element.resultState = ErrorState;
        m_connection->Send(InvalidCommand);
        element.processingTimeMicroSec = stopwatch.elapsed();
        StatisticsMonitor::instance().add2Statistics(element);
        return;
    }
    // Each word's own bound, on the line as read: nothing of it is copied, logged or opened
    // before (the log line clips what it quotes).
    if (bounded) {
        if (const std::string why = m_options.bounds.check(text); !why.empty()) {
            refuse(why + ": " + text);
            return;
        }
    }
    CommandLine request(text, false);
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
        YieldRule(request);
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
        ProfileCommands(m_peer).execute(request, reply, element);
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

std::string WorkerThread::PasswordProtection(const std::string& dump)
{
    return ProfileCommands::PasswordProtection(dump);
}

} // namespace VELTRA
