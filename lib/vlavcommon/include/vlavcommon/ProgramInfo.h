#pragma once
// Where each program, script and picture of the product is installed. Two
// layouts exist: the macOS application bundle and the layout of the Linux
// variant, which every system other than macOS uses. The layout is chosen at
// run time; each operation can also be asked for a given layout. Every path
// carries the installation root (Veltra::SystemPath); an entry that the
// layout lacks is an empty path.
#include <Poco/Path.h>

namespace Veltra {

class ProgramInfo {
public:
    enum class Layout { MacOS, Linux };

    // MacOS when the system reports Mac OS X, Linux for every other system.
    static Layout CurrentLayout();

    // The on-access daemon and its pid file.
    static Poco::Path VeltraRtpServicePath(Layout layout = CurrentLayout());
    static Poco::Path VeltraRtpServicePidPath(Layout layout = CurrentLayout());
    static Poco::Path VlavclientdPath(Layout layout = CurrentLayout());
    static Poco::Path VlavclientdPidPath(Layout layout = CurrentLayout());
    static Poco::Path VlavserverPath(Layout layout = CurrentLayout());
    static Poco::Path Vlb2bclientdPath(Layout layout = CurrentLayout());
    static Poco::Path Vlb2bclientdPidPath(Layout layout = CurrentLayout());
    static Poco::Path VlavclientQtPath(Layout layout = CurrentLayout());
    static Poco::Path VlclientuiPath(Layout layout = CurrentLayout());
    static Poco::Path VlclientuiNotifierPath(Layout layout = CurrentLayout());
    static Poco::Path VlavupdatePath(Layout layout = CurrentLayout());
    // The pid file the update tool writes while it runs.
    static Poco::Path VlavupdatePidPath(Layout layout = CurrentLayout());
    static Poco::Path VlUpdaterPath(Layout layout = CurrentLayout());
    static Poco::Path VlavclientCliPath(Layout layout = CurrentLayout());
    static Poco::Path VlavclientcPath(Layout layout = CurrentLayout());
    static Poco::Path VeltraHwinfoShPath(Layout layout = CurrentLayout());
    static Poco::Path VlavuninstallShPath(Layout layout = CurrentLayout());
    static Poco::Path RepoInstallShPath(Layout layout = CurrentLayout());
    static Poco::Path VeltraBundleIcnsPath(Layout layout = CurrentLayout());

    // True when the management agent is installed: its launch-daemon file on
    // macOS, its configuration file "/etc/veltra/hqs.cfg" elsewhere.
    static bool IsBusinessClient(Layout layout = CurrentLayout());
};

} // namespace Veltra
