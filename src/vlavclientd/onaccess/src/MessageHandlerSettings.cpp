// The message handler's settings work: which layer of settings counts, the exclusion
// sources and their union, and the scan server's on-access profile "SOA".
#include "vlavclientd/onaccess/MessageHandler.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/LayeredSetting.h"
#include "vlavclientintf/SettingsLogMask.h"
#include "vlavcommon/AVClientSocket.h"

#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <optional>

namespace VELTRA::RealTimeProtection {

namespace {

// The permission that decides whether local settings count beside the server's. Both readers below
// default it to true, so a missing entry allows them.
const std::string& AllowUserMonitorKey() { return PermissionSettingKeys.at(4); }

// Settings texts are masked here before they reach the log, so log lines should use this instead
// of calling toString directly.
std::string Text(const std::shared_ptr<ISettings>& settings) { return MaskSettingsText(settings->toString()); }

// The scan server's request line separates its items with "|" and the exclusion list
// with ","; a path holding either (or a line break) would change what the request says,
// so it stays out of the profile. The on-access back end still gets it.
bool FitsProfileList(const std::string& path)
{
    return path.find_first_of("|,\r\n") == std::string::npos;
}

// Kilobytes as bytes; a size too large to count in bytes stays the largest count.
std::string Bytes(unsigned long long kilobytes)
{
    // The comparison comes before the multiplication, which would otherwise wrap around to a small
    // number. The default of 1048576 kilobytes becomes 1073741824 bytes.
    constexpr unsigned long long limit = ~0ULL / 1024;
    return std::to_string(kilobytes > limit ? limit * 1024 : kilobytes * 1024);
}

} // namespace

// Returns the server group alone if it forbids user settings, otherwise both groups layered. The
// result isn't null even without a settings manager, because an empty layering stands in.
std::shared_ptr<ISettings> MessageHandler::GlobalSettings()
{
    if (!m_settings)
        return std::make_shared<LayeredSetting>(nullptr, nullptr);
    auto server = Group(GroupId::SSCF);
    auto local = Group(GroupId::CSCF);
    if (server && !server->getBool(AllowUserMonitorKey(), true)) {
        m_logger.information("HQS does not allow user setting... using the hqs config");
        return server;
    }
    if (server)
        m_logger.information("hqsGlobalSettings = >" + Text(server) + "<");
    if (local)
        m_logger.information("userGlobalSettings = >" + Text(local) + "<");
    auto layered = std::make_shared<LayeredSetting>(server, local);
    m_logger.information("layeredGlobalSettings = >" + Text(layered) + "<");
    return layered;
}

// The permission comes from the SSCF group but the values from SSOA and CSOA. The server's values
// stand alone only if user settings are forbidden and an SSOA group exists; in all other cases the
// two groups are layered, and either may be null.
std::shared_ptr<ISettings> MessageHandler::ScanOnAccessSettings()
{
    if (!m_settings)
        return std::make_shared<LayeredSetting>(nullptr, nullptr);
    auto permissions = Group(GroupId::SSCF);
    const bool allowed = !permissions || permissions->getBool(AllowUserMonitorKey(), true);
    auto server = Group(GroupId::SSOA);
    if (!allowed && server) {
        m_logger.information("HQS does not allow user setting... using the hqs config");
        return server;
    }
    if (allowed && server)
        m_logger.information("hqsScanOnAccessSettings = >" + Text(server) + "<");
    auto local = Group(GroupId::CSOA);
    if (local)
        m_logger.information("userScanOnAccessSettings = >" + Text(local) + "<");
    return std::make_shared<LayeredSetting>(server, local);
}

// Sends the on/off switch first and the profile's exclusions second, under one lock so that two
// pushes can't mix their parts. The exclusions are sent even if switching failed, since the result
// of Enabled isn't used.
void MessageHandler::SendSettingsToBackend()
{
    std::lock_guard<std::mutex> push(m_settingsSendLock);
    // The exclusions are read with the switch, before either is sent: a push sends the
    // frames of one configuration in the order they are made. Read later, a newer
    // configuration's exclusions would leave before its own push sends its switch.
    std::optional<std::set<std::string>> exclusions;
    if (auto profile = ScanOnAccessSettings())
        exclusions = SplitExcludePaths(profile->getString(ScanProfileSettingKeys.at(15), ""));
    if (auto global = GlobalSettings()) {
        const auto type = static_cast<DisableTypeEnum>(global->getEnum(MonitorSettingKeys.at(0), DISABLE_UNTIL_ENABLED));
        const unsigned minutes = global->getUInt32(MonitorSettingKeys.at(1), 0);
        const std::string stamp = global->getString(MonitorSettingKeys.at(4), "");
        bool wanted = global->getBool(MonitorSettingKeys.at(2), true);
        if (!wanted) {
            CheckTimedDisable(type, minutes, stamp);
            // Read a second time because CheckTimedDisable may have changed the setting; the first
            // value could be out of date by now.
            wanted = global->getBool(MonitorSettingKeys.at(2), true);
        }
        if (wanted && m_bootTimeHelper)
            m_bootTimeHelper->ClearLastRebootTime();
        Enabled(wanted);
    }
    if (exclusions)
        SetExcludePaths(ScanProfile, *exclusions);
}

// Blanks around a piece are trimmed, empty pieces dropped and duplicates merged by the set: " /a |
// |/b|/a" gives "/a" and "/b".
std::set<std::string> MessageHandler::SplitExcludePaths(const std::string& text)
{
    std::set<std::string> paths;
    Poco::StringTokenizer pieces(text, "|", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    for (const auto& piece : pieces)
        paths.insert(piece);
    return paths;
}

// The root is removed because every absolute path lies below it. The work is done on a copy, so
// the caller's set stays as it was.
std::set<std::string> MessageHandler::ExcludePathsSafetyCheck(const std::set<std::string>& paths)
{
    std::set<std::string> safe = paths;
    safe.erase("");
    safe.erase("/");
    return safe;
}

// Replaces the paths of one source and sends the union of all sources if something changed or a
// resend is due. True means that nothing had to be sent or that both receivers got the list; false
// can also mean that only the scan server was out of reach.
bool MessageHandler::SetExcludePaths(ExcludePathSource source, const std::set<std::string>& paths)
{
    const std::set<std::string> wanted = ExcludePathsSafetyCheck(paths);
    bool changed = false;
    {
        Poco::FastMutex::ScopedLock lock(m_exclusionLock);
        auto found = m_exclusions.find(source);
        const bool had = found != m_exclusions.end();
        // A source without an entry counts as empty, so setting it to nothing is no change. If it
        // held "/a" and now gets an empty set, that is a change and the entry is erased, which
        // keeps empty sets out of the map.
        changed = had ? found->second != wanted : !wanted.empty();
        if (wanted.empty()) {
            if (had)
                m_exclusions.erase(found);
        } else {
            m_exclusions[source] = wanted;
        }
    }
    // Reading and clearing the flag in one step lets a single caller take on the resend. A failed
    // send sets it again.
    const bool resend = m_resendExclusions.exchange(false);
    if (!changed && !resend)
        return true;
    // Taken after m_exclusionLock has been released, so the lists can still be read and changed
    // during a slow send. SetKernelExcludePaths gathers the union under this lock, so the thread
    // that sends last sends the newest state.
    std::lock_guard<std::mutex> send(m_exclusionSendLock);
    if (!SetKernelExcludePaths()) {
        // Tried again with the next change or connection.
        m_resendExclusions = true;
        return false;
    }
    return SetSoaProfileOnScanServer();
}

std::set<std::string> MessageHandler::ExcludePaths(ExcludePathSource source)
{
    Poco::FastMutex::ScopedLock lock(m_exclusionLock);
    auto found = m_exclusions.find(source);
    return found == m_exclusions.end() ? std::set<std::string>() : found->second;
}

// Merges all sources into a new set, where a path named by several appears once. Callers walk
// through their own copy without holding the lock.
std::set<std::string> MessageHandler::ExcludePaths()
{
    Poco::FastMutex::ScopedLock lock(m_exclusionLock);
    std::set<std::string> all;
    for (const auto& [source, paths] : m_exclusions)
        all.insert(paths.begin(), paths.end());
    return all;
}

// Turns a SendFailedException into false, so that SetExcludePaths can mark the list for another
// attempt. Other exceptions pass through.
bool MessageHandler::SetKernelExcludePaths()
{
    try {
        m_backend->SetExcludeDirs(ExcludePaths());
        return true;
    } catch (const SendFailedException& e) {
        m_logger.error(Poco::format("Error while updating exclude path list in the Real Time Protection backend: %s",
                                    std::string(e.what())));
        return false;
    }
}

// Builds the whole profile from the current settings and exclusions on each call, so it doesn't
// matter which change led here. The lock keeps two threads from interleaving their newprofile and
// setValue requests.
bool MessageHandler::SetSoaProfileOnScanServer()
{
    std::lock_guard<std::mutex> lock(m_profileLock);
    // No pause after a failed connection: a missing scan server just means "not now".
    AVClientSocket client(m_scanServerSocketPath, Poco::Timespan(0));
    PeerCallLimits{m_scanServerTimeout, m_stop}.Check(client);
    // A pid of zero is taken as no scan server. The caller gets false and nothing is queued; the
    // next switch or exclusion update builds the profile again.
    if (client.pid() == 0)
        return false;

    // These defaults apply where the profile has no value. Sizes are in kilobytes until Bytes
    // converts them for the request.
    unsigned long long maxFileSize = 1048576;
    unsigned long long maxArchiveSize = 1048576;
    bool archives = true;
    bool heuristic = true;
    if (auto profile = ScanOnAccessSettings()) {
        maxFileSize = profile->getUInt64(ScanProfileSettingKeys.at(14), maxFileSize);
        maxArchiveSize = profile->getUInt64(ScanProfileSettingKeys.at(13), maxArchiveSize);
        archives = profile->getBool(ScanProfileSettingKeys.at(8), archives);
        heuristic = profile->getBool(ScanProfileSettingKeys.at(7), heuristic);
    }
    std::string excluded;
    for (const auto& path : ExcludePaths()) {
        if (!FitsProfileList(path)) {
            m_logger.warning("Exclusion path left out of the scan server's SOA profile: " + path);
            continue;
        }
        // The comma goes before every path except the first, so "/a" and "/b" become "/a,/b".
        // Skipped paths leave no empty item behind.
        excluded += (excluded.empty() ? "" : ",") + path;
    }
    // The profile is created before its values are set, and both calls must use the same name.
    client.newprofile("SOA");
    client.setValue({{"common.MaxFileSize", Bytes(maxFileSize)},
                     {"common.MaxArchiveSize", Bytes(maxArchiveSize)},
                     {"common.ScanArchives", archives ? "1" : "0"},
                     {"common.Heuristic", heuristic ? "1" : "0"},
                     {"common.ExcludePaths", excluded}},
                    "SOA");
    return true;
}

} // namespace VELTRA::RealTimeProtection
