/*
 * Turns configuration into settings and opens one fanotify group for each new client. NewClient
 * resolves the protected folders to real paths with mount ids and passes them, with the group and
 * a wake-up descriptor, to a FanotifyClient, which closes both when it ends. No mark is set here,
 * so the kernel reports nothing until the client subscribes.
 */
#include "endpointsecurity/FanotifyPort.h"

#include "FanotifyClient.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlutil/SystemPath.h"

#include <Poco/Logger.h>
#include <Poco/NumberParser.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace VELTRA {
namespace ESPort {

namespace {

Poco::Logger& Log()
{
    return Poco::Logger::get("endpointsecurity.FanotifyPort");
}

// The values of "<base>.1", "<base>.2", ... in the order of their numbers.
std::vector<std::string> Numbered(const Poco::Util::AbstractConfiguration& config, const std::string& base)
{
    Poco::Util::AbstractConfiguration::Keys keys;
    config.keys(base, keys);
    std::vector<std::pair<unsigned, std::string>> numbered;
    for (const auto& key : keys) {
        unsigned number = 0;
        // Keys that are not numbers are skipped, and gaps in the numbering do no harm.
        if (Poco::NumberParser::tryParseUnsigned(key, number))
            numbered.emplace_back(number, config.getString(base + "." + key, ""));
    }
    // Sorted as numbers, "2" comes before "10"; as text it would come after. Equal numbers such as
    // "1" and "01" are ordered by their values.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> values;
    for (const auto& entry : numbered)
        if (!entry.second.empty())
            values.push_back(entry.second);
    return values;
}

// A protected folder as the reader compares it (no trailing "/" but for the root),
// with the id of the mount that holds it.
std::optional<FanotifyClient::Mark> ResolveMark(const std::string& configured)
{
    char resolved[PATH_MAX];
    // Symbolic links are resolved because the reader compares this path with the paths of opened
    // files. The folder must already exist.
    if (!::realpath(configured.c_str(), resolved)) {
        Log().error("Cannot protect %s: %s", configured, std::string(std::strerror(errno)));
        return std::nullopt;
    }
    struct statfs fs {};
    struct statx stx {};
    // A kernel that does not report mount ids leaves STATX_MNT_ID clear in the mask, and the
    // folder is then refused.
    if (::statfs(resolved, &fs) != 0 || ::statx(AT_FDCWD, resolved, 0, STATX_MNT_ID, &stx) != 0 ||
        !(stx.stx_mask & STATX_MNT_ID)) {
        Log().error("Cannot protect %s: %s", configured, std::string(std::strerror(errno)));
        return std::nullopt;
    }
    // The event reader reads /proc while marks are in force, so /proc is never marked.
    if (fs.f_type == PROC_SUPER_MAGIC) {
        Log().error("Cannot protect %s: the process file system is not protected", configured);
        return std::nullopt;
    }
    FanotifyClient::Mark mark;
    mark.path = resolved;
    mark.mountId = static_cast<int>(stx.stx_mnt_id);
    return mark;
}

// Maps the errno of fanotify_init to the result NewClient returns.
uint32_t CreationFailure(int error)
{
    switch (error) {
    // No CAP_SYS_ADMIN, or a kernel without (permission) events.
    case EPERM:
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP: return NewClientResult::NotEntitled;
    // The user's limit of fanotify groups or the process's limit of descriptors is reached.
    case EMFILE: return NewClientResult::TooManyClients;
    default: return NewClientResult::Internal;
    }
}

} // namespace

FanotifySettings FanotifySettings::FromConfiguration(const Poco::Util::AbstractConfiguration& config)
{
    FanotifySettings settings;
    for (const auto& path : Numbered(config, "Fanotify.ProtectedPaths"))
        settings.protectedPaths.push_back(Veltra::SystemPath(path));
    // Also reached when every configured entry was empty, as Numbered drops those. Marks cover a
    // single mount, so file systems mounted below the root need entries of their own.
    if (settings.protectedPaths.empty())
        settings.protectedPaths.push_back(Veltra::SystemPath("/"));
    // The scan server opens every file it scans: held by the marks, it would wait for
    // the daemon, which waits for its verdict.
    settings.mutedExecutables.push_back(Veltra::ProgramInfo::VlavserverPath().toString());
    // Entries are path prefixes, used as written: "/opt/tool/" covers each program below that
    // folder. They count only while root runs the program.
    for (const auto& path : Numbered(config, "Fanotify.MutedExecutables"))
        settings.mutedExecutables.push_back(path);
    settings.codeSigningTable =
        config.getString("Fanotify.CodeSigningTable", Veltra::SystemPath("/etc/veltra/codesigning.table"));
    // Opens unanswered after this time are allowed by the readers. A value that is not a number
    // makes getUInt throw.
    settings.answerDeadlineMilliseconds =
        config.getUInt("Fanotify.AnswerDeadlineMilliSeconds", DefaultAnswerDeadlineMilliseconds);
    // At this limit further opens are allowed without reaching the handler.
    settings.maxOpenAuthorisations = config.getUInt("Fanotify.MaxOpenAuthorisations", DefaultMaxOpenAuthorisations);
    settings.maxRememberedAnswers = config.getUInt("Fanotify.MaxRememberedAnswers", DefaultMaxRememberedAnswers);
    // Lets the reader allow opens of empty regular files before it looks up the program or the
    // path.
    settings.allowEmptyFiles = config.getBool("Fanotify.AllowEmptyFiles", true);
    return settings;
}

FanotifyPort::FanotifyPort(FanotifySettings settings) : m_settings(std::move(settings)) {}

uint32_t FanotifyPort::NewClient(MessageHandler handler, std::shared_ptr<IClient>& client)
{
    if (!handler)
        return NewClientResult::InvalidArgument;
    // Permission events need a content class group. Reads must not block: several readers share
    // the queue, and Delete drains it until a read finds nothing, which would otherwise hang.
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK,
                                   O_RDONLY | O_LARGEFILE | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return CreationFailure(errno);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // No client owns the group yet, so it is closed here.
    if (wake < 0) {
        ::close(fd);
        return NewClientResult::Internal;
    }
    std::vector<FanotifyClient::Mark> marks;
    // A folder that cannot be resolved is logged and left out. If none remains the client is still
    // created, but its Subscribe returns an error.
    for (const auto& path : m_settings.protectedPaths)
        if (auto mark = ResolveMark(path))
            marks.push_back(*mark);
    // The client must be held by a shared_ptr, as its delivery thread takes a weak reference and
    // its handler receives a shared one.
    client = std::make_shared<FanotifyClient>(m_settings, std::move(handler), fd, wake, std::move(marks),
                                              CodeSigningTable::Load(m_settings.codeSigningTable));
    return NewClientResult::Success;
}

uint64_t FanotifyPort::MachAbsoluteTime()
{
    return MonotonicNanoseconds();
}

MachTimebase FanotifyPort::Timebase()
{
    // Ticks are already nanoseconds, so 5000000 ticks are 5 ms.
    return {1, 1};
}

} // namespace ESPort
} // namespace VELTRA
