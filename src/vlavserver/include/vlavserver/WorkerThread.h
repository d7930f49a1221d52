#pragma once
// Serves one request of one scan-server connection: reads the request line, executes the
// word, sends the one reply, records a statistics element and ends.
//
// Words that load, unload or reconfigure engines and servers are refused to peers that
// are not root (the socket's peer identity decides); scans and the information words are
// open to every local user, the profile words within the rules of ProfileCommands. A
// request line holding a NUL byte is refused: a path would end at it. What a peer other
// than root sends is held to RequestBounds: a frame past its largest word is refused at its
// length, a word past its own bound on the line as read, both with the invalid-request
// reply and one log line.
#include "vlavserver/EngineManager.h"
#include "vlavserver/PeerIdentity.h"
#include "vlavserver/RequestBounds.h"
#include "vlavserver/StatisticsMonitor.h"

#include "scancache/CacheKey.h"
#include "vlavcommon/CommandLine.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ScanProfile.h"
#include "vlsocket/Socket.h"
#include "vlutil/FileDescriptor.h"

#include <Poco/Logger.h>
#include <Poco/SharedPtr.h>
#include <Poco/Task.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace VELTRA {

class WorkerThread : public Poco::Task {
public:
    using ProfilePtr = Poco::SharedPtr<ScanProfile>;
    using ObjectPtr = std::shared_ptr<ObjectContainer>;
    // Tells who is behind a connection.
    using PeerOf = std::function<PeerIdentity(const std::shared_ptr<Socket>&)>;
    // Re-reads the remote-scan client keys; true when they were read.
    using KeyListUpdate = std::function<bool()>;
    // Sends the chunk-hash request of a cached file to a remote client.
    using ChunkRequestSender = std::function<bool(const std::shared_ptr<Socket>&, const std::string& requestId,
                                                  CacheKey& key, const std::list<std::pair<int, int>>& chunks)>;

    // Pause between two attempts to re-read the client keys, and their number.
    static constexpr long KeyListRetryPauseMs = 30;
    static constexpr int KeyListAttempts = 5;
    // Poll interval while a request waits for the engines.
    static constexpr long EngineReadyPollMs = 5;

    struct Options {
        long keyListRetryPauseMs = KeyListRetryPauseMs;
        long engineReadyPollMs = EngineReadyPollMs;
        PeerOf peerOf;               // empty: PeerIdentity::Of
        KeyListUpdate keyListUpdate; // empty: the process-wide one (SetKeyListUpdate)
        RequestBounds bounds;        // what a peer other than root may send
    };

    explicit WorkerThread(std::shared_ptr<Socket> connection);
    WorkerThread(std::shared_ptr<Socket> connection, Options options);

    // One request cycle.
    void runTask() override;

    // Ends a connection after a failed read: a pooled remote one is marked terminated, a
    // local one closed.
    static void TerminateSocket(std::shared_ptr<Socket> connection);

    // Local scans ("scan", "scanpath"): answer exactly once.
    void ScanFile(CommandLine& request, EngineManager::ScanType type, StatisticsElement& element);
    // Remote scans ("ioscan", "fioscan"): the engine answers the client.
    void ScanNetworkIO(CommandLine& request, bool force, StatisticsElement& element);
    // Waits until the engines are ready or the task is cancelled.
    void WaitForScanEngineReady();
    static uint32_t ParseIOScanFileSize(const std::string& argument);

    // Scan-cache use.
    bool IsFileCleanInCache(CommandLine& request, ObjectPtr object, CacheKey& key);
    void updateCache(ProfilePtr profile, ObjectPtr object, CacheKey& key);
    bool ParseIOScanRequest(const std::string& argument, ObjectPtr object, CacheKey& key);
    bool isRemoteCacheHit(ProfilePtr profile, ObjectPtr object, CacheKey& key);

    // The dump with password values replaced by "XXXXXXXX".
    static std::string PasswordProtection(const std::string& dump);

    // True when the request needs a root peer.
    static bool NeedsRoot(const CommandLine& request);
    // True for the words a remote light agent (TLS with a pre-shared key) may use: its
    // remote scans and the read-only information words.
    static bool AllowedForRemotePeer(const CommandLine& request);

    // Process-wide hooks set by the application.
    static void SetKeyListUpdate(KeyListUpdate update);
    static void SetChunkRequestSender(ChunkRequestSender sender);

    static const std::string PermissionDenied; // "ERROR\nPermission denied\n"

protected:
    ~WorkerThread() override;

private:
    // On-access and default-profile requests get ahead of the requests of other profiles.
    static void YieldRule(const CommandLine& request);
    static ChunkRequestSender chunkRequestSender();
    bool permitted(const CommandLine& request);
    // Who sent the request, for a log line.
    std::string peerText();
    void execute(CommandLine& request, std::string& reply, StatisticsElement& element);
    void keyListChanged(std::string& reply, StatisticsElement& element);
    // The scan of the opened file, shared with on-access requests for the same file; true
    // on a cache hit.
    bool ScanFileShared(CommandLine& request, EngineManager::ScanType type, const std::string& path,
                        const ProfilePtr& profile, bool onAccess);
    // Sends the scan's reply to this request and to those that share its scan.
    void answer(const std::string& reply);

    Poco::Logger& m_workerLog;
    Poco::Logger& m_scanLog;
    std::shared_ptr<Socket> m_connection;
    Options m_options;
    PeerIdentity m_peer;
    // The file a root peer handed over with its scan request (none for others).
    Veltra::FileDescriptor m_handedOver;
    // The on-access scan this request registered for (requests for the same file wait
    // for its answer); none while it has not registered.
    std::optional<EngineManager::SharedScanKey> m_sharedScan;
};

} // namespace VELTRA
