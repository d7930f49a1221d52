#pragma once
// The pieces of the GUI's start-up and end that do not need the window: which start
// arguments end the program at once, the application's name and icon, where its per-user
// pid file and its logging configuration lie, which library folder it adds, the banner
// line, and the diagnostic SIGUSR1 handler that runs after the event loop has ended.
#include <QString>
#include <QStringList>

#include <string>

namespace GuiStartup {

// The program's name in its pid file: "~/.veltra/Veltra Zizadedud.pid" (the tray reads it).
inline constexpr const char* PidFileName = "Veltra Zizadedud.pid";
// The exit code that makes the program start a fresh copy of itself.
inline constexpr int RestartExitCode = 100;
// The application's name, and the product logo every window and dialog carries.
inline constexpr const char* ApplicationName = "AVClient GUI QT Version";
inline constexpr const char* LogoResource = ":/images/systemtray.png";

// Names the organisation ("Veltra", "veltra.xx") and the application, and makes the product
// logo the application's window icon, so that every dialog carries it (a message box
// without a parent or title too). No display name is set: it would rename every window's
// title bar.
void NameApplication();

// True when the first argument (after the program path) contains "session": a desktop
// session restoring the program, which then ends at once with 0.
bool EndsAtOnce(const QStringList& arguments);
// The user's home folder followed by "/.veltra/" and PidFileName.
QString PidFilePath();
// The executable's folder followed by "/../Config/vlavclient-qt.ini".
QString LoggingConfigPath(const QString& applicationDir);
// "../lib64/" when it exists next to the executable's folder, else "../lib/", else empty;
// as an absolute path.
QString LibraryFolder(const QString& applicationDir);
// "Running: <name> (v<version>) - Build date: [<date> / <time>] - Qt version: [<qt>]".
QString Banner(const QString& applicationName, const QString& version, const QString& buildDate,
               const QString& buildTime, const QString& qtVersion);

// "the <name> signal is blocked." or "... unblocked." for the process's current mask, with
// a line end, written to standard output with write(2) (callable from a signal handler).
void check_mask(int signalNumber, const char* signalName);
// The SIGUSR1 handler after the event loop: "Signal caught: <n>" on standard error, then
// the masks of SIGUSR1 and SIGUSR2; only async-signal-safe calls.
void catcher(int signalNumber);
// Installs catcher for SIGUSR1 with SIGUSR2 blocked while it runs.
bool InstallCatcher();

} // namespace GuiStartup
