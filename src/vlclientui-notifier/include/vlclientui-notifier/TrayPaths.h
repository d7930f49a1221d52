#pragma once
// Where the tray finds its own files, the GUI and the updater application. Per-user
// files lie in the ".veltra" folder of the home folder of the user running the tray
// (QDir::homePath, so HOME); system files carry the installation root (SystemPath).
#include <QString>

class TrayPaths {
public:
    static QString UserFolder();      // "~/.veltra"
    static QString SocketPath();      // "~/.veltra/vlclientuisock"
    static QString PidFile();         // "~/.veltra/vlclientui-notifier.pid"
    static QString UpdateFlagFile();  // "~/.veltra/CocoaUpdateFlagFile"
    static QString GuiPidFile();      // "~/.veltra/Veltra Zizadedud.pid"
    static QString GuiExecutable();   // the installed vlavclient-qt
    // The installation's updater application (outside this system); on the Linux layout
    // "/opt/veltra/bin/Upgrado".
    static QString UpdaterApplication();
    static QString RetailUpdateFile();   // "/etc/veltra/RetailPgmUpdate.cfg"
    static QString BusinessUpdateFile(); // "/etc/veltra/B2BPgmUpdate.cfg"
    // The logging configuration: "<folder of the executable>/../Config/vlclientui-notifier.ini".
    static QString LoggingConfiguration(const QString& executableFolder);
};
