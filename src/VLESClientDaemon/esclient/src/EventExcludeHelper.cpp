/*
 * Decides which processes, paths and files are left out of scanning, and answers messages that
 * need no scan. LoadSettingFromConfig fills the lists from the configuration, so it has to run
 * before MuteProcessPathPrefix and ProcessIsWhitelisted find anything in them. Processes are
 * matched by code signature, paths by folder, and the product's own state files by owner and
 * place. One mutex guards the lists and the state folders; it is not recursive, so the path
 * matching called under it takes no lock.
 */
#include "vlesclientd/EndpointSecurityClient/EventExcludeHelper.h"

#include "vlesclientd/EndpointSecurity/Messages.h"

#include <Poco/Path.h>
#include <Poco/Util/Application.h>

#include <unistd.h>

namespace Veltra {
namespace EndpointSecurityClient {

namespace ES = VELTRA::EndpointSecurity;

namespace {

Poco::Util::LayeredConfiguration& Config()
{
    return Poco::Util::Application::instance().config();
}

// Works on the text, so links on disk are not followed. Poco drops empty and "." parts and lets
// ".." remove the folder before it: "/a//b/../c" becomes "/a/c". A relative path is taken from
// "/", and a final slash is kept.
std::string Normalised(const std::string& path)
{
    Poco::Path parsed(path, Poco::Path::PATH_UNIX);
    parsed.makeAbsolute(Poco::Path("/", Poco::Path::PATH_UNIX));
    return parsed.toString(Poco::Path::PATH_UNIX);
}

} // namespace

EventExcludeHelper::EventExcludeHelper() : m_logger(Poco::Logger::get("EndpointSecurityClient.EventExcludeHelper")) {}

void EventExcludeHelper::LoadSettingFromConfig()
{
    // Its folders are resolved now, outside the lock: the delivery thread checks every
    // event against the list.
    Veltra::ProductStateFiles stateFiles;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stateFiles = std::move(stateFiles);
    Poco::Util::AbstractConfiguration::Keys records;
    Config().keys("ExcludeSettings", records);
    for (const auto& record : records) {
        Poco::Util::AbstractConfiguration::Ptr view = Config().createView("ExcludeSettings." + record);
        ExcludeEntry entry;
        const std::string teamId = view->getString("TeamID", "");
        if (!teamId.empty()) {
            m_logger.information("LoadSettingFromConfig TeamID %s added", teamId);
            entry.TeamID(teamId);
        }
        const std::string signingId = view->getString("CodeSigningID", "");
        if (!signingId.empty()) {
            m_logger.information("LoadSettingFromConfig CodeSigningID %s added", signingId);
            entry.CodeSigningID(signingId);
        }
        // Stored even when the record holds path settings alone; ProcessIsWhitelisted skips an
        // entry without identifiers.
        m_trusted.push_back(entry);
        const std::string processPrefix = view->getString("ProcessPathPrefix", "");
        if (!processPrefix.empty()) {
            m_logger.information("LoadSettingFromConfig processPathPrefix %s added", processPrefix);
            m_processPathPrefixes.insert(processPrefix);
        }
        const std::string pathPrefix = view->getString("PathPrefix", "");
        if (!pathPrefix.empty()) {
            m_logger.information("LoadSettingFromConfig PathPrefix %s added", pathPrefix);
            m_pathPrefixes.insert(pathPrefix);
        }
    }
}

void EventExcludeHelper::MuteProcessPathPrefix(ES::Client& client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The prefixes go to the client as configured, without Normalised. One that is refused is
    // logged and the rest are still tried.
    for (const auto& prefix : m_processPathPrefixes)
        if (!client.MutePathPrefix(prefix))
            m_logger.error("Could not mute events on %s", prefix);
}

bool EventExcludeHelper::ProcessIsWhitelisted(std::shared_ptr<ES::Message> message)
{
    if (!message)
        return true;
    const ES::Process process = message->Process();
    if (process.IsEndpointSecurityClient())
        return true;
    if (process.ProcessId() == ::getpid())
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    // An identifier left empty in an entry matches any process, while one that is set must be
    // equal. With both set, both have to match.
    for (const auto& entry : m_trusted) {
        if (!entry.CodeSigningID().empty() && entry.CodeSigningID() != process.SigningId())
            continue;
        if (!entry.TeamID().empty() && entry.TeamID() != process.TeamId())
            continue;
        // An entry without identifiers passes both tests above, so without this line it would
        // exempt every validly signed process.
        if (entry.CodeSigningID().empty() && entry.TeamID().empty())
            continue;
        // Matching identifiers count only while the signature is flagged valid; otherwise the
        // search goes on.
        if (process.CodeSigningFlags().count(ES::CodeSigningFlags::Valid))
            return true;
    }
    return false;
}

bool EventExcludeHelper::IsPathExcluded(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& prefix : m_pathPrefixes)
        if (!prefix.empty() && IsFileNameMatchedByPath(path, prefix))
            return true;
    // Read again on each call, unlike the loaded prefixes, so a changed ExcludePaths setting
    // applies without another load.
    Poco::Util::AbstractConfiguration::Keys keys;
    Config().keys("ExcludePaths", keys);
    for (const auto& key : keys) {
        // Raw: a folder's name may hold "${...}", which names no other setting.
        const std::string excluded = Config().getRawString("ExcludePaths." + key, "");
        if (!excluded.empty() && IsFileNameMatchedByPath(path, excluded))
            return true;
    }
    return false;
}

bool EventExcludeHelper::IsProductStateFile(const std::string& path, const struct stat& file)
{
    // The place alone is not enough: a file there that root does not own is treated like any
    // other.
    if (file.st_uid != 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stateFiles.Holds(path);
}

bool EventExcludeHelper::IsFileNameMatchedByPath(const std::string& fileName, const std::string& excludePath)
{
    const std::string file = Normalised(fileName);
    const std::string excluded = Normalised(excludePath);
    if (file == excluded)
        return true;
    // The closing slash makes the match end at a folder boundary: "/opt/data" covers "/opt/data/x"
    // but not "/opt/database", whose first ten characters are "/opt/datab". The root already ends
    // in a slash and gets no second one.
    const std::string folder = excluded.empty() || excluded.back() != '/' ? excluded + "/" : excluded;
    return file.compare(0, folder.size(), folder) == 0;
}

// The two flags reach an AuthOpen alone; other event types except a close are left without an
// answer here.
void EventExcludeHelper::AllowOpen(std::shared_ptr<ES::Message> message, bool allow, bool cache)
{
    try {
        if (!message)
            return;
        if (message->EventType() == ES::EventTypes::NotifyClose) {
            // Not scanned: ended at once, its file never left to the platform as clean.
            if (auto close = std::dynamic_pointer_cast<ES::Messages::NotifyClose>(message))
                close->Release(false);
            return;
        }
        if (message->EventType() != ES::EventTypes::AuthOpen)
            return;
        if (auto open = std::dynamic_pointer_cast<ES::Messages::AuthOpen>(message))
            open->Authorize(allow, cache);
    } catch (const std::exception&) {
        // An answer the platform refused: its client answers what it leaves open.
    }
}

} // namespace EndpointSecurityClient
} // namespace Veltra
