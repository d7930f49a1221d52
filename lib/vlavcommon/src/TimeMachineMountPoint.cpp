/*
 * Keeps listeners informed of the Time Machine mount points. A directory watcher on the volumes
 * folder serves only as a trigger: on each change onChange asks tmutil again and passes the
 * complete set to notify, not the difference. The handler runs on the watcher's thread, so
 * listeners are called there as well.
 */
#include "vlavcommon/TimeMachineMountPoint.h"

#include "vlavcommon/UnixPipeCommands.h"
#include "vlutil/SystemPath.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/StringTokenizer.h>

#include <filesystem>

namespace {

std::vector<std::string> pieces(const std::string& text, const char* separators)
{
    Poco::StringTokenizer t(text, separators, Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return std::vector<std::string>(t.begin(), t.end());
}

} // namespace

std::string TimeMachineMountPoint::DefaultVolumesFolder() { return Veltra::SystemPath("/Volumes"); }

TimeMachineMountPoint::TimeMachineMountPoint(const std::string& volumesFolder, int scanIntervalSeconds)
{
    // Only macOS mounts volumes there; elsewhere the folder is normally missing and there
    // is nothing to watch. A folder that is there and cannot be watched is worth a word.
    std::error_code error;
    // The error_code overload reports trouble as "not there" instead of throwing. m_watcher then
    // stays null, which the destructor allows for.
    if (!std::filesystem::exists(volumesFolder, error))
        return;
    try {
        m_watcher = std::make_unique<Poco::DirectoryWatcher>(
            volumesFolder, Poco::DirectoryWatcher::DW_FILTER_ENABLE_ALL, scanIntervalSeconds);
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("TimeMachineMountPoint")
            .warning("Cannot watch %s for backup volumes: %s", volumesFolder, e.displayText());
        return;
    }
    m_watcher->itemAdded += Poco::delegate(this, &TimeMachineMountPoint::onChange);
    m_watcher->itemRemoved += Poco::delegate(this, &TimeMachineMountPoint::onChange);
    m_watcher->itemModified += Poco::delegate(this, &TimeMachineMountPoint::onChange);
}

TimeMachineMountPoint::~TimeMachineMountPoint()
{
    if (m_watcher) {
        // Poco delegates compare by target object and method, so newly built ones remove those
        // added in the constructor. The two lists must stay in step.
        m_watcher->itemAdded -= Poco::delegate(this, &TimeMachineMountPoint::onChange);
        m_watcher->itemRemoved -= Poco::delegate(this, &TimeMachineMountPoint::onChange);
        m_watcher->itemModified -= Poco::delegate(this, &TimeMachineMountPoint::onChange);
        m_watcher.reset(); // joins the watcher's thread
    }
}

void TimeMachineMountPoint::onChange(const Poco::DirectoryWatcher::DirectoryEvent&)
{
    std::set<std::string> mountPoints = MountPoints();
    notify(this, mountPoints);
}

std::set<std::string> TimeMachineMountPoint::MountPoints()
{
    // When grep finds no mount line its exit status is non-zero, so Execute returns an empty
    // string and the set is empty.
    return ParseMountPoints(
        VELTRA::UnixPipeCommands::Execute({{"tmutil", "destinationinfo"}, {"grep", "^Mount"}}, true));
}

std::set<std::string> TimeMachineMountPoint::ParseMountPoints(const std::string& output)
{
    std::set<std::string> result;
    for (const std::string& line : pieces(output, "\n")) {
        // "Mount Point : /Volumes/Backup" splits into the label and "/Volumes/Backup", both
        // trimmed. A line with nothing after the colon has one piece and is skipped.
        const std::vector<std::string> parts = pieces(line, ":");
        if (parts.size() >= 2)
            result.insert(parts[1]);
    }
    return result;
}
