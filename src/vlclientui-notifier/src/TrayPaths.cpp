/*
 * Puts together the paths the tray program uses, as plain strings with no check that the file
 * exists. The user's own files lie in .veltra under the home folder, the update files and the
 * updater go through Veltra::SystemPath, and the graphical program's path comes from ProgramInfo.
 */
#include "vlclientui-notifier/TrayPaths.h"

#include "vlavcommon/ProgramInfo.h"
#include "vlutil/SystemPath.h"

#include <QDir>

namespace {

QString systemPath(const char* path) { return QString::fromStdString(Veltra::SystemPath(path)); }

} // namespace

QString TrayPaths::UserFolder() { return QDir::homePath() + QStringLiteral("/.veltra"); }
QString TrayPaths::SocketPath() { return UserFolder() + QStringLiteral("/vlclientuisock"); }
QString TrayPaths::PidFile() { return UserFolder() + QStringLiteral("/vlclientui-notifier.pid"); }
QString TrayPaths::UpdateFlagFile() { return UserFolder() + QStringLiteral("/CocoaUpdateFlagFile"); }
QString TrayPaths::GuiPidFile() { return UserFolder() + QStringLiteral("/Veltra Zizadedud.pid"); }

QString TrayPaths::GuiExecutable()
{
    return QString::fromStdString(Veltra::ProgramInfo::VlavclientQtPath().toString());
}

QString TrayPaths::UpdaterApplication()
{
    // Only the macOS layout takes the updater from inside the application bundle; other layouts
    // share the path under /opt.
    if (Veltra::ProgramInfo::CurrentLayout() == Veltra::ProgramInfo::Layout::MacOS)
        return systemPath("/Applications/Veltra Zizadedud.app/Contents/Backend/Upgrado.app/Contents/MacOS/Upgrado");
    return systemPath("/opt/veltra/bin/Upgrado");
}

QString TrayPaths::RetailUpdateFile() { return systemPath("/etc/veltra/RetailPgmUpdate.cfg"); }
QString TrayPaths::BusinessUpdateFile() { return systemPath("/etc/veltra/B2BPgmUpdate.cfg"); }

QString TrayPaths::LoggingConfiguration(const QString& executableFolder)
{
    // The ".." stays in the result: /opt/x/bin gives /opt/x/bin/../Config/vlclientui-notifier.ini.
    return executableFolder + QStringLiteral("/../Config/vlclientui-notifier.ini");
}
