/*
 * Checks where ProgramInfo places the installed programs and files, for the macOS and the Linux
 * layout side by side. A TempRoot stands in for the system root while a test runs, so the expected
 * paths are built through that same object. The business client answer is driven by files created
 * below it, starting with none and ending with one for each layout.
 */
#include "vlavcommon/ProgramInfo.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using Veltra::ProgramInfo;
using Layout = Veltra::ProgramInfo::Layout;

TEST(ProgramInfo, ThisMachineUsesTheLinuxLayout) { EXPECT_EQ(ProgramInfo::CurrentLayout(), Layout::Linux); }

TEST(ProgramInfo, PathsOfBothLayoutsBelowTheInstallationRoot)
{
    VeltraTesting::TempRoot root;
    struct Case {
        Poco::Path (*path)(Layout);
        const char* macOS; // "" : none in that layout
        const char* linuxPath;
    } cases[] = {
        {ProgramInfo::VlavserverPath, "/Applications/Veltra Zizadedud.app/Contents/Backend/xx.veltra.av/sbin/vlavserver",
         "/usr/sbin/vlavserver"},
        {ProgramInfo::VlUpdaterPath, "/Library/Application Support/vlupdater.app/Contents/MacOS/vlupdater",
         "/opt/veltra/bin/vlupdater"},
        {ProgramInfo::VlavupdatePidPath, "/private/var/run/vlavupdate.pid", "/var/run/vlavupdate.pid"},
        {ProgramInfo::VeltraRtpServicePath,
         "/Applications/Utilities/Veltra RTP Service.app/Contents/MacOS/Veltra RTP Service",
         "/usr/sbin/VLESClientDaemon"},
        {ProgramInfo::VeltraRtpServicePidPath, "/private/var/run/Veltra RTP Service.pid",
         "/var/run/Veltra RTP Service.pid"},
        {ProgramInfo::VlavclientdPidPath, "/var/run/vlavclientd.pid", "/var/run/vlavclientd.pid"},
        {ProgramInfo::VlclientuiNotifierPath,
         "/Applications/Veltra Zizadedud.app/Contents/Backend/Veltra Zizadedud Tray.app/Contents/MacOS/Veltra Zizadedud Tray",
         "/opt/veltra/bin/vlclientui-notifier"},
        {ProgramInfo::VlavuninstallShPath,
         "/Applications/Utilities/Veltra Uninstaller.app/Contents/Resources/vluninstall.sh",
         "/usr/sbin/veltra_uninstall.sh"},
        {ProgramInfo::VeltraBundleIcnsPath, "/Applications/Veltra Zizadedud.app/Contents/Resources/veltra_bundle.icns",
         ""},
    };
    for (const Case& c : cases) {
        for (auto [layout, expected] : {std::pair{Layout::MacOS, c.macOS}, std::pair{Layout::Linux, c.linuxPath}}) {
            // An empty expectation means an empty path and not the root folder, so it bypasses
            // root(): VeltraBundleIcnsPath under Linux must give "".
            const std::string want = *expected ? root(expected) : std::string();
            EXPECT_EQ(c.path(layout).toString(), want) << expected;
        }
    }
    // Without an argument the getter takes the current layout, which the first test pins to Linux.
    EXPECT_EQ(ProgramInfo::VlavserverPath().toString(), root("/usr/sbin/vlavserver"));
}

TEST(ProgramInfo, BusinessClientFollowsTheAgentFileOfTheLayout)
{
    VeltraTesting::TempRoot root;
    EXPECT_FALSE(ProgramInfo::IsBusinessClient(Layout::Linux));
    EXPECT_FALSE(ProgramInfo::IsBusinessClient(Layout::MacOS));
    // The file is written empty, so its presence decides and not its content. It turns the Linux
    // answer to true and leaves the macOS one false.
    root.writeFile("/etc/veltra/hqs.cfg", "");
    EXPECT_TRUE(ProgramInfo::IsBusinessClient());
    EXPECT_FALSE(ProgramInfo::IsBusinessClient(Layout::MacOS)); // only the launch-daemon file counts there
    root.writeFile("/Library/LaunchDaemons/xx.veltra.vlb2bclientd.plist", "");
    EXPECT_TRUE(ProgramInfo::IsBusinessClient(Layout::MacOS));
}

} // namespace
