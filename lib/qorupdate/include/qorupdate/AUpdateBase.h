#pragma once
// Base of every signature-update session (update servers and management server). It holds
// what a session is told before it runs (update folder, installed version, credentials,
// proxy, region, client identity, engine information), the server's file list as tuples
// and the queue of files still to download, and runs the generic update: ask for the
// version, fetch and evaluate the list, download every queued file, verify each.
//
// A tuple is {file name, size in bytes as decimal text, SHA-256 or other checksum text};
// further elements are carried along. File names come from the server and must be one
// plain path component ("a.dat", never "x/a.dat", "..", "."): any other is refused, and
// so is a download whose checksum does not match; each refusal makes the run fail with
// 5705. Downloads are staged beside their place and renamed over it once verified, so
// the update folder never holds a half-written or unverified file under a listed name.
//
// A run is bounded beside each file's own bound (its listed size): a list of more than
// the most files a set has (DefaultMaxListFiles) is refused whole, and so is a list whose
// queued files add up, with what the run fetched already, to more than the run may
// download (DefaultMaxRunBytes); a download is cut where the run's budget ends. Either
// fails the run with 5705, as a refused file does, and nothing more is fetched.
//
// One session serves one run on one thread: construct, set, connectToServer, then
// perform (or requestVersion alone), read the results, destroy.
#include "qorupdate/StagedFile.h"
#include "vlavcommon/InfoMap.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace VELTRA {

class AUpdateBase {
public:
    using Tuple = std::vector<std::string>;
    using TupleList = std::list<Tuple>;
    // Decides whether the machine has a network to reach an update server by.
    using NetworkCheck = std::function<bool()>;

    // A real signature set lists a few hundred files.
    static constexpr std::size_t DefaultMaxListFiles = 4096;
    static constexpr std::uint64_t DefaultMaxRunBytes = 8ull * 1024 * 1024 * 1024;

    AUpdateBase();
    AUpdateBase(const std::string& path, const std::string& version);
    virtual ~AUpdateBase();
    AUpdateBase(const AUpdateBase&) = delete;
    AUpdateBase& operator=(const AUpdateBase&) = delete;

    virtual bool connectToServer();
    virtual int perform();
    virtual int requestVersion() = 0;
    virtual bool requestFileList() = 0;
    virtual bool isChecksumValid(const std::string& path, const std::string& expected) const = 0;
    virtual bool requestFile() = 0;
    virtual TupleList createTupleListFromRaw(const std::string& raw);

    void setPath(const std::string& path) { m_path = path; }
    void setVersion(const std::string& version) { m_version = version; }
    void setHQSServer(const std::string& address) { m_hqsServer = address; }
    void setMachineGUID(const std::string& guid) { m_machineGuid = guid; }
    void setAccessKey(const std::string& key) { m_accessKey = key; }
    void setToken(const std::string& token) { m_token = token; }
    void setUserName(const std::string& name) { m_userName = name; }
    void setPassWord(const std::string& password) { m_password = password; }
    void setComputerId(const std::string& id) { m_computerId = id; }
    void setRegion(const std::string& region) { m_region = region; }
    void setProxyHost(const std::string& host) { m_proxyHost = host; }
    void setProxyPort(int port) { m_proxyPort = port; }
    void setProxyUserName(const std::string& name) { m_proxyUserName = name; }
    void setProxyPassWord(const std::string& password) { m_proxyPassword = password; }
    void ClientID(const std::string& value) { m_clientId = value; }
    void ComputerName(const std::string& value) { m_computerName = value; }
    void OperatingSystem(const std::string& value) { m_operatingSystem = value; }
    void OperatingSystemVersion(const std::string& value) { m_operatingSystemVersion = value; }
    void ProductName(const std::string& value) { m_productName = value; }
    void ProductVersion(const std::string& value) { m_productVersion = value; }
    void ISOLanguageCode(const std::string& value) { m_isoLanguageCode = value; }
    void setBaseXXMap(const VELTRA::InfoMap& map) { m_baseMap = map; }
    void setIncremental(bool incremental) { m_incremental = incremental; }
    void setRunLimits(std::size_t maxListFiles, std::uint64_t maxRunBytes)
    {
        m_maxListFiles = maxListFiles;
        m_maxRunBytes = maxRunBytes;
    }
    // What the run may still download.
    std::uint64_t remainingRunBytes() const { return m_runBytes < m_maxRunBytes ? m_maxRunBytes - m_runBytes : 0; }
    // Replaces the network-interface check (tests; machines whose only way out is unusual).
    void setNetworkCheck(NetworkCheck check) { m_networkCheck = std::move(check); }

    const std::string& version() const { return m_version; }
    const std::string& path() const { return m_path; }

    // Files of this run that were refused or could not be stored: a name that is not one
    // plain path component, an incomplete entry, a checksum that did not match, a write
    // that failed. Any of them makes perform fail with 5705.
    unsigned failedFiles() const { return m_failedFiles; }

    // True for one plain path component: not empty, no "/", no NUL, not "." or "..".
    static bool IsPlainFileName(const std::string& name);
    // True when one of the machine's interfaces that are up and have an address is an
    // Ethernet or wireless one; also while the test-server marker sends sessions to the
    // local test server.
    static bool HasNetworkInterface();

    void evaluateTupleList();
    void cleanFilesNotInTupleList();
    // Stores `content` as the front entry of the queue, verified by its checksum, and
    // removes that entry; true when the file is in place.
    bool writeFile(const std::string& content, const Tuple& tuple);

    bool zipFileQueued = false;
    TupleList tupleList;
    TupleList downloadQueue;

protected:
    // The local path of a tuple: update folder, "/", name.
    std::string localPath(const Tuple& tuple) const;
    // Verifies the staged download of the front entry and puts it in place, or deletes
    // it; removes the front entry. True when the file is in place.
    bool installStaged(StagedFile& staged, const Tuple& tuple);
    // Logs and counts a failed file (the run then fails with 5705).
    void failFile(const std::string& message);
    // With the download queue made from `tupleList`: false, the list refused and the queue
    // emptied, when the list names more than the most files or its queued files do not
    // fit what the run may still download.
    bool listWithinBounds();
    // The run's budget is spent: the rest of the queue is given up.
    bool runBudgetSpent();

    std::string m_path;
    std::string m_version;
    std::string m_hqsServer;
    std::string m_machineGuid;
    std::string m_accessKey;
    std::string m_token;
    std::string m_userName;
    std::string m_password;
    std::string m_computerId;
    std::string m_region;
    std::string m_proxyHost;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    std::string m_clientId;
    std::string m_computerName;
    std::string m_operatingSystem;
    std::string m_operatingSystemVersion;
    std::string m_productName;
    std::string m_productVersion;
    std::string m_isoLanguageCode;
    int m_proxyPort = 0;
    VELTRA::InfoMap m_baseMap;
    bool m_incremental = true;
    unsigned m_failedFiles = 0;
    std::size_t m_maxListFiles = DefaultMaxListFiles;
    std::uint64_t m_maxRunBytes = DefaultMaxRunBytes;
    // What the run has fetched so far, checked or not.
    std::uint64_t m_runBytes = 0;
    NetworkCheck m_networkCheck;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
