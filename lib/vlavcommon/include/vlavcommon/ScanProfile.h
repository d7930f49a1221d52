#pragma once
// A scan profile: one getter per setting, each with its key, type and default.
#include "vlavcommon/AProfile.h"

#include <Poco/SharedPtr.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VELTRA {

class ScanProfile : public AProfile {
public:
    enum EngineSection : int { unknown = -1, EngineA = 0, EngineB = 1, all = 2 };
    enum FileTypes : int { allFiles = 0, exec = 1 };

    // The profile "default" over the shared "/etc/veltra/vlav.ini", own layer in memory.
    ScanProfile();
    ScanProfile(const std::string& sharedFile, const std::string& name);
    // A view reading and writing through `other`'s layers; an empty pointer throws
    // Poco::NullPointerException.
    explicit ScanProfile(const Poco::SharedPtr<ScanProfile>& other);
    ~ScanProfile() override;

    static std::string sectionToString(EngineSection section);  // "EngineA", "EngineB", "all", "INVALID"
    static std::vector<EngineSection> sectionToList(EngineSection section);
    static EngineSection stringToSection(const std::string& text); // only "EngineA"/"EngineB"; else unknown
    static std::string filetypeToString(FileTypes type);         // "all", "exec", "INVALID"

    // Colon-separated extension lists used when a section configures none.
    static const std::string& defaultExtensions();
    static const std::string& defaultExcludeExtensions();

    // Server
    std::string logPath() const;             // "Server.LogPath"
    unsigned int maxThreads() const;         // "Server.MaxThreads", 30
    unsigned int minThreads() const;         // "Server.MinThreads", 2
    unsigned int maxAcceptQSize() const;     // "Server.MaxAcceptQueueSize", 100
    std::string socketPath() const;          // "Server.Socket", the scan-server socket
    std::string ScanServerTypeName() const;  // "ScanServerTypeName"
    std::string RemoteScanFail() const;      // "RemoteScanFail"
    std::string RemoteServerListenPort() const; // "RemoteServer.ListeningPort"
    std::string ServerIpPort() const;        // "RemoteServer.ServerIpPort"
    int ServerType() const;                  // "RemoteServer.ServerType", 4

    // Scan cache
    unsigned int ScanCacheCleanInterval() const;         // 720
    unsigned int ScanCacheCoreInfoQueryInterval() const; // 300
    // "ScanCacheClient.Enable", default true; a malformed value throws (Poco::SyntaxException).
    bool ScanCacheClientEnabled() const;
    bool ScanCacheClientUseRemoteCache() const;
    bool ScanCacheClientReadOnly() const;
    std::string ScanCacheClientIpPort() const;
    std::string ScanCacheClientDataBase() const;
    int ScanCacheClientType() const;                      // 2
    bool ScanCacheClientUseSSL() const;

    // "common."
    bool isActive() const;                   // "common.Enabled", true
    unsigned int maxFileSize() const;        // 0 = no limit
    int maxArchiveDepth() const;             // 32
    std::string timeStampFormat() const;     // "%Y-%m-%d %H:%M:%S"
    bool createTimeStamp() const;
    bool createMD5Sum() const;
    bool stopOnFound() const;                // true
    bool skipable() const;                   // true
    unsigned int ScanTimeoutSeconds() const; // 0 = no limit
    bool moveToQuarantine() const;
    std::string quarantinePath() const;
    bool DetectPup() const;                  // true
    EngineSection usedEngine() const;        // "common.Engines": EngineA, EngineB, else all
    std::string excludePaths() const;
    std::string excludeMasks() const;

    // Per engine section, falling back to "common." (connectMaxCount: to the top-level key).
    bool disinfect(EngineSection section) const;              // false
    bool scanArchives(EngineSection section) const;           // true
    unsigned int maxArchiveSize(EngineSection section) const; // 0
    bool fileTypes(EngineSection section) const;              // true when the value is "exec"
    unsigned int connectMaxCount(EngineSection section) const; // 20
    // Per engine section, no fallback.
    std::string libraryPath(EngineSection section) const;
    std::string databasePath(EngineSection section) const;
    std::string fileExtensions(EngineSection section) const;        // else defaultExtensions()
    std::string fileExcludeExtensions(EngineSection section) const; // else defaultExcludeExtensions()

    // The engine sections that have keys in the profile, in the configuration's key order.
    std::vector<EngineSection> engines() const;

private:
    // The settings every scan request reads, taken from the layers together and kept
    // until the profile changes: a lookup in the layered configuration takes its lock and
    // searches every layer, several times a request otherwise. Shared by the views of the
    // profile, and kept by value: an engine plug-in's view may be the one that reads them,
    // and nothing it makes may outlive the plug-in.
    struct Hot {
        std::uint64_t generation = 0;
        EngineSection usedEngine = all;
        // Empty for a malformed value: read (and reported) at every call.
        std::optional<bool> scanCacheClientEnabled;
        bool skipable = true;
        bool scanArchives[3] = {};
        unsigned int maxArchiveSize[3] = {};
        bool disinfect[3] = {};
        unsigned int maxAcceptQSize = 0;
    };
    struct HotCache {
        std::mutex lock;
        bool valid = false;
        Hot hot;
    };
    Hot hot() const;
    bool readScanArchives(EngineSection section) const;
    bool readDisinfect(EngineSection section) const;
    unsigned int readMaxArchiveSize(EngineSection section) const;
    EngineSection readUsedEngine() const;
    bool readScanCacheClientEnabled() const;

    std::shared_ptr<HotCache> m_hotCache = std::make_shared<HotCache>();
};

} // namespace VELTRA
