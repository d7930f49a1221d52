/*
 * Maps each installed program, pid file, script and marker to its path in the macOS layout or in
 * the one used everywhere else. A constant table entry holds both spellings; an accessor passes
 * its entry and the wanted layout to pathOf(), which picks the string and sends it through
 * SystemPath. Since the layout is a parameter, either one can be asked for on any system, and
 * CurrentLayout() gives that of the running one. An empty path means that the layout has no such
 * item.
 */
#include "vlavcommon/ProgramInfo.h"

#include "vlutil/SystemPath.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/File.h>

namespace Veltra {

namespace {

// These are macros because only literals are joined by being written side by side: VELTRA_BACKEND
// "/sbin/vlavserver" becomes "/Applications/Veltra
// Zizadedud.app/Contents/Backend/xx.veltra.av/sbin/vlavserver" at compile time, which keeps the
// entries constexpr.
#define VELTRA_APP "/Applications/Veltra Zizadedud.app/Contents"
#define VELTRA_BACKEND VELTRA_APP "/Backend/xx.veltra.av"

// One installed item in both layouts; nullptr: the layout has none.
struct Location {
    const char* macOS;
    const char* other; // the Linux layout, used by every system but macOS
};

// The null test comes before SystemPath(), which needs a real string; a missing item ends as an
// empty Poco::Path.
Poco::Path pathOf(const Location& location, ProgramInfo::Layout layout)
{
    const char* text = layout == ProgramInfo::Layout::MacOS ? location.macOS : location.other;
    if (!text)
        return Poco::Path();
    return Poco::Path(SystemPath(text));
}

// The layouts differ in file name as well as in folder, so neither path can be derived from the
// other.
constexpr Location RtpService{"/Applications/Utilities/Veltra RTP Service.app/Contents/MacOS/Veltra RTP Service",
                              "/usr/sbin/VLESClientDaemon"};
// The file name contains spaces in both layouts, so it needs quoting wherever it goes into a shell
// command line.
constexpr Location RtpServicePid{"/private/var/run/Veltra RTP Service.pid", "/var/run/Veltra RTP Service.pid"};
constexpr Location Vlavclientd{VELTRA_BACKEND "/sbin/vlavclientd", "/usr/sbin/vlavclientd"};
constexpr Location VlavclientdPid{"/var/run/vlavclientd.pid", "/var/run/vlavclientd.pid"};
constexpr Location Vlavserver{VELTRA_BACKEND "/sbin/vlavserver", "/usr/sbin/vlavserver"};
constexpr Location Vlb2bclientd{VELTRA_BACKEND "/sbin/vlb2bclientd", "/usr/sbin/vlb2bclientd"};
constexpr Location Vlb2bclientdPid{"/var/run/vlb2bclientd.pid", "/var/run/vlb2bclientd.pid"};
constexpr Location VlavclientQt{VELTRA_APP "/MacOS/Veltra Zizadedud", "/opt/veltra/bin/vlavclient-qt"};
// On macOS this is the same binary as VlavclientQt; the other layout has only that one.
constexpr Location Vlclientui{VELTRA_APP "/MacOS/Veltra Zizadedud", nullptr};
constexpr Location VlclientuiNotifier{VELTRA_APP "/Backend/Veltra Zizadedud Tray.app/Contents/MacOS/Veltra Zizadedud Tray",
                                      "/opt/veltra/bin/vlclientui-notifier"};
constexpr Location Vlavupdate{VELTRA_BACKEND "/sbin/vlavupdate", "/usr/sbin/vlavupdate"};
// The tool writes "/var/run/vlavupdate.pid"; on macOS "/var/run" is "/private/var/run".
constexpr Location VlavupdatePid{"/private/var/run/vlavupdate.pid", "/var/run/vlavupdate.pid"};
constexpr Location VlUpdater{"/Library/Application Support/vlupdater.app/Contents/MacOS/vlupdater",
                             "/opt/veltra/bin/vlupdater"};
constexpr Location VlavclientCli{VELTRA_BACKEND "/bin/vlavclient-cli", "/usr/bin/vlavclient-cli"};
constexpr Location Vlavclientc{VELTRA_BACKEND "/bin/vlavclientc", "/usr/bin/vlavclientc"};
constexpr Location HwinfoSh{VELTRA_BACKEND "/sbin/veltra-hwinfo-darwin.sh", "/usr/sbin/veltra-hwinfo.sh"};
constexpr Location UninstallSh{"/Applications/Utilities/Veltra Uninstaller.app/Contents/Resources/vluninstall.sh",
                               "/usr/sbin/veltra_uninstall.sh"};
constexpr Location RepoInstallSh{VELTRA_BACKEND "/sbin/repo_install.sh", "/usr/sbin/repo_install.sh"};
constexpr Location BundleIcns{VELTRA_APP "/Resources/veltra_bundle.icns", nullptr};
// Not a program but a file whose presence alone is the answer for IsBusinessClient().
constexpr Location BusinessClientMarker{"/Library/LaunchDaemons/xx.veltra.vlb2bclientd.plist", "/etc/veltra/hqs.cfg"};

#undef VELTRA_BACKEND
#undef VELTRA_APP

} // namespace

// Any system other than macOS is treated as Linux, in line with the second column of the table.
ProgramInfo::Layout ProgramInfo::CurrentLayout()
{
    return Poco::Environment::os() == POCO_OS_MAC_OS_X ? Layout::MacOS : Layout::Linux;
}

// The accessors from here on do not test for the file: a non-empty path says where the item
// belongs, not that it is installed.
Poco::Path ProgramInfo::VeltraRtpServicePath(Layout layout) { return pathOf(RtpService, layout); }
Poco::Path ProgramInfo::VeltraRtpServicePidPath(Layout layout) { return pathOf(RtpServicePid, layout); }
Poco::Path ProgramInfo::VlavclientdPath(Layout layout) { return pathOf(Vlavclientd, layout); }
Poco::Path ProgramInfo::VlavclientdPidPath(Layout layout) { return pathOf(VlavclientdPid, layout); }
Poco::Path ProgramInfo::VlavserverPath(Layout layout) { return pathOf(Vlavserver, layout); }
Poco::Path ProgramInfo::Vlb2bclientdPath(Layout layout) { return pathOf(Vlb2bclientd, layout); }
Poco::Path ProgramInfo::Vlb2bclientdPidPath(Layout layout) { return pathOf(Vlb2bclientdPid, layout); }
Poco::Path ProgramInfo::VlavclientQtPath(Layout layout) { return pathOf(VlavclientQt, layout); }
// Empty in the Linux layout, so test the result before starting anything from it.
Poco::Path ProgramInfo::VlclientuiPath(Layout layout) { return pathOf(Vlclientui, layout); }
Poco::Path ProgramInfo::VlclientuiNotifierPath(Layout layout) { return pathOf(VlclientuiNotifier, layout); }
Poco::Path ProgramInfo::VlavupdatePath(Layout layout) { return pathOf(Vlavupdate, layout); }
Poco::Path ProgramInfo::VlavupdatePidPath(Layout layout) { return pathOf(VlavupdatePid, layout); }
Poco::Path ProgramInfo::VlUpdaterPath(Layout layout) { return pathOf(VlUpdater, layout); }
Poco::Path ProgramInfo::VlavclientCliPath(Layout layout) { return pathOf(VlavclientCli, layout); }
Poco::Path ProgramInfo::VlavclientcPath(Layout layout) { return pathOf(Vlavclientc, layout); }
Poco::Path ProgramInfo::VeltraHwinfoShPath(Layout layout) { return pathOf(HwinfoSh, layout); }
Poco::Path ProgramInfo::VlavuninstallShPath(Layout layout) { return pathOf(UninstallSh, layout); }
Poco::Path ProgramInfo::RepoInstallShPath(Layout layout) { return pathOf(RepoInstallSh, layout); }
// Empty in the Linux layout, like VlclientuiPath().
Poco::Path ProgramInfo::VeltraBundleIcnsPath(Layout layout) { return pathOf(BundleIcns, layout); }

// Asks for the marker's existence and never reads its content. A Poco error counts as "no marker",
// so the caller gets false instead of an exception.
bool ProgramInfo::IsBusinessClient(Layout layout)
{
    try {
        return Poco::File(pathOf(BusinessClientMarker, layout)).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace Veltra
