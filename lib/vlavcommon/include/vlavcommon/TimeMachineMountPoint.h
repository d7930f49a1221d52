#pragma once
// Watches the volumes folder and publishes the set of Time Machine backup
// mount points whenever something there changes. Subscribers are called on
// the watcher's own thread.
#include <Poco/BasicEvent.h>
#include <Poco/DirectoryWatcher.h>

#include <memory>
#include <set>
#include <string>

class TimeMachineMountPoint : public Poco::BasicEvent<std::set<std::string>> {
public:
    static constexpr int DefaultScanIntervalSeconds = 30;

    // "/Volumes" below the installation root.
    static std::string DefaultVolumesFolder();

    // Starts watching `volumesFolder` (normally "/Volumes" below the
    // installation root). A folder that is missing (as on Linux) is not
    // watched, silently; one that cannot be watched is logged. MountPoints()
    // answers either way.
    // `scanIntervalSeconds` applies where the system offers no change
    // notification and the folder is polled.
    explicit TimeMachineMountPoint(const std::string& volumesFolder,
                                   int scanIntervalSeconds = DefaultScanIntervalSeconds);
    // Stops the watcher before the event and its subscribers go.
    ~TimeMachineMountPoint();

    TimeMachineMountPoint(const TimeMachineMountPoint&) = delete;
    TimeMachineMountPoint& operator=(const TimeMachineMountPoint&) = delete;

    // The mount points of the Time Machine destinations ("tmutil destinationinfo").
    std::set<std::string> MountPoints();
    // The mount points named by the "Mount Point : <path>" lines of `output`.
    static std::set<std::string> ParseMountPoints(const std::string& output);

    bool IsWatching() const { return m_watcher != nullptr; }

private:
    void onChange(const Poco::DirectoryWatcher::DirectoryEvent& event);

    std::unique_ptr<Poco::DirectoryWatcher> m_watcher;
};
