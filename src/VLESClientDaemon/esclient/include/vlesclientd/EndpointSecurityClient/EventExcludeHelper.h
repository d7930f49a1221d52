#pragma once
// Which file events are never scanned: those of trusted processes (the daemon itself,
// other file-event clients, validly signed processes the configuration names), those of
// programs below a configured path prefix (muted at the platform), and files below a
// configured or received exclusion path. The checks run on the platform's delivery
// thread for every event, so they work on strings only and touch no file.
//
// Configuration: "ExcludeSettings.<record>.TeamID", ".CodeSigningID",
// ".ProcessPathPrefix", ".PathPrefix" (read once per protection start), and the paths
// the client daemon sends, "ExcludePaths.<n>" (read at every check).
#include "vlesclientd/EndpointSecurityClient/ExcludeEntry.h"

#include "vlesclientd/EndpointSecurity/Client.h"
#include "vlesclientd/EndpointSecurity/Message.h"

#include <Poco/Logger.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Veltra {
namespace EndpointSecurityClient {

class EventExcludeHelper {
public:
    EventExcludeHelper();

    void LoadSettingFromConfig();
    void MuteProcessPathPrefix(VELTRA::EndpointSecurity::Client& client);
    bool ProcessIsWhitelisted(std::shared_ptr<VELTRA::EndpointSecurity::Message> message);
    bool IsPathExcluded(const std::string& path);

    // Both normalised as absolute Unix paths ("." and empty parts dropped, ".." taking
    // away the folder before it); the file is the exclusion path itself or lies below it.
    // Byte-wise, case-sensitive, no wildcards.
    static bool IsFileNameMatchedByPath(const std::string& fileName, const std::string& excludePath);
    // Answers an open authorisation at once, and ends a close notification without leaving
    // its file to the platform as clean; other messages are left alone.
    static void AllowOpen(std::shared_ptr<VELTRA::EndpointSecurity::Message> message, bool allow, bool cache);

private:
    std::vector<ExcludeEntry> m_trusted;
    std::set<std::string> m_processPathPrefixes;
    std::set<std::string> m_pathPrefixes;
    std::mutex m_mutex;
    Poco::Logger& m_logger;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
