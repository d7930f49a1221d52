#pragma once
// Which file events are never scanned: those of trusted processes (the daemon itself,
// other file-event clients, validly signed processes the configuration names; muted, their
// first open allowed but not remembered, as it was never scanned), those of
// programs below a configured path prefix (muted at the platform), files below a
// configured or received exclusion path, and the product's own state files
// (Veltra::ProductStateFiles: its databases, settings, logs, quarantine entries), which
// users can fill with text of their choosing and which no process may be denied. The
// checks run on the platform's delivery thread for every event, so they work on strings
// only and touch no file.
//
// Configuration: "ExcludeSettings.<record>.TeamID", ".CodeSigningID",
// ".ProcessPathPrefix", ".PathPrefix" (read once per protection start), and the paths
// the client daemon sends, "ExcludePaths.<n>" (read at every check).
#include "vlesclientd/EndpointSecurityClient/ExcludeEntry.h"

#include "vlesclientd/EndpointSecurity/Client.h"
#include "vlesclientd/EndpointSecurity/Message.h"

#include "vlavcommon/ProductStateFiles.h"

#include <Poco/Logger.h>

#include <memory>
#include <mutex>

#include <sys/stat.h>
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
    // One of the product's state files, as the list read at the last protection start has
    // them (the path as the platform gives it: absolute, no links), and root's: the
    // product writes them as root, and a file another user made in a folder he may write
    // is his whatever its name.
    bool IsProductStateFile(const std::string& path, const struct stat& file);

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
    Veltra::ProductStateFiles m_stateFiles{{}, {}};
    std::mutex m_mutex;
    Poco::Logger& m_logger;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
