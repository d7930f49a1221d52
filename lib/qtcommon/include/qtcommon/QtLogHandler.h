#pragma once
// The one Qt message handler of the GUI and the tray: every Qt message of the process,
// from any thread, goes into the root logger of the logging library, filtered first by
// the program's log level (the per-user "LogLevel", 2 until the program sets it).
//
//   type      level  priority
//   debug     4      information
//   info      3      information
//   warning   2      warning
//   critical  1      critical
//   fatal     0      fatal, and then the process aborts
//
// A message passes when its level is not above the program's level. The program sets the
// level before it installs the handler: qInstallMessageHandler(LogToFile).
#include <QString>
#include <QtGlobal>

void LogToFile(QtMsgType type, const QMessageLogContext& context, const QString& message);

namespace VELTRA {

// The level of a message type (table above); 0 for any other value.
int LogLevelInt(QtMsgType type);
void SetQtLogLevel(int level);
int QtLogLevel();

} // namespace VELTRA
