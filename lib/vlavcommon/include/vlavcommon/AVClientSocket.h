#pragma once
// Client of the scan server's local socket. Every operation opens a fresh connection, sends
// one request line, reads one reply (unless the word has none) and closes, so one object
// serves any number of operations in sequence. Failures come back as an empty reply, which
// the typed operations turn into 0, an empty map or an empty pointer.
#include "vlavcommon/ObjectContainer.h"

#include "vlsocket/Socket.h"

#include <Poco/Logger.h>
#include <Poco/Timespan.h>

#include <map>
#include <string>

namespace VELTRA {

class AVClientSocket : public Socket {
public:
    // Pause after a failed connection, so that callers retrying in a loop do not spin.
    static const Poco::Timespan ConnectFailurePause; // 1 s

    // An empty path means the default scan profile's socket path.
    explicit AVClientSocket(const std::string& socketPath = std::string());
    AVClientSocket(const std::string& socketPath, const Poco::Timespan& connectFailurePause);
    ~AVClientSocket() override;

    // Does nothing when already connected; pauses after a failure. With a send time-out
    // set, the connect waits no longer than that.
    int Connect(const std::string& path) override;
    using Socket::Connect;

    // One exchange; the reply, or empty on any failure (and always with noReply).
    std::string SendReceive(const std::string& request, bool noReply);
    // The raw reply of the last scan, scanPath or scanBoot.
    std::string response() const;
    std::string socketPath() const;

    int pid();
    std::multimap<std::string, std::string> baseInfo(const std::string& engine = std::string());
    std::multimap<std::string, std::string> coreInfo(const std::string& engine = std::string());
    std::string name(const std::string& engine = std::string());
    std::string database(const std::string& engine = std::string());
    std::string runningEngines();

    ObjectContainer::TPtr scan(const std::string& path, const std::string& profile = std::string());
    ObjectContainer::TPtr scanPath(const std::string& path, const std::string& profile = std::string());
    ObjectContainer::TPtr scanBoot(const std::string& name);

    std::string newprofile(const std::string& name);
    std::string dumpprofile(const std::string& name);
    std::string deleteprofile(const std::string& name);

    std::string start(const std::string& engine = std::string());
    std::string stop(const std::string& engine = std::string());
    std::string reload(const std::string& engine = std::string());
    std::string restart(const std::string& engine = std::string());
    std::string updateVDB(const std::string& engine = std::string());
    std::string abortScan();
    std::string keyListChanged();
    std::string RemoteServerIpPort();
    std::string RemoteScanFail();
    std::string Statistics();
    // Sent without waiting for a reply (the scan server sends none).
    void ClearStatistics();

    // The bare value of a key of the profile (or the scan server's error reply).
    std::string getValue(const std::string& key, const std::string& profile = std::string());
    std::string setValue(const std::string& key, const std::string& value, const std::string& profile = std::string());
    std::string unsetValue(const std::string& key, const std::string& profile = std::string());
    std::string setValue(const std::map<std::string, std::string>& values, const std::string& profile = std::string());
    std::string unsetValue(const std::map<std::string, std::string>& keys, const std::string& profile = std::string());

    // Lines of a key, ":" and a value; a repeated key gives a second entry.
    static std::multimap<std::string, std::string> stringToInfoMap(const std::string& text);

private:
    std::string exchange(int command, const std::map<std::string, std::string>& arguments,
                         const std::string& profile = std::string(), bool noReply = false);
    std::string engineRequest(int command, const std::string& engine);
    ObjectContainer::TPtr scanRequest(int command, const std::string& path, const std::string& profile);

    std::map<std::string, std::string> m_arguments;
    std::string m_response;
    std::string m_socketPath;
    Poco::Logger& m_clientLogger;
    Poco::Timespan m_connectFailurePause;
};

} // namespace VELTRA
