/*
 * Passes Qt's messages to the Poco root logger when their level does not exceed a limit shared by
 * all threads. LogLevelInt maps the Qt types to numbers that grow with detail, since Qt's own enum
 * values are not in that order.
 */
#include "qtcommon/QtLogHandler.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {
constexpr int DefaultLevel = 2;
std::atomic<int> g_level{DefaultLevel};
} // namespace

namespace VELTRA {

int LogLevelInt(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 4;
    case QtInfoMsg:
        return 3;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 1;
    default:
        return 0;
    }
}

void SetQtLogLevel(int level) { g_level = level; }

int QtLogLevel() { return g_level; }

} // namespace VELTRA

void LogToFile(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    Poco::Logger& root = Poco::Logger::root();
    // At the default limit of 2, warnings (2), critical (1) and fatal messages (0) pass, while
    // info (3) and debug (4) are dropped.
    if (VELTRA::LogLevelInt(type) <= g_level) {
        const QByteArray local = message.toLocal8Bit();
        const std::string text(local.constData(), static_cast<std::size_t>(local.size()));
        switch (type) {
        case QtDebugMsg:
        case QtInfoMsg:
            root.information(text);
            break;
        case QtWarningMsg:
            root.warning(text);
            break;
        case QtCriticalMsg:
            root.critical(text);
            break;
        case QtFatalMsg:
            root.fatal(text);
            break;
        }
    }
    // Outside the level test, so a fatal message ends the program even when it was not logged.
    if (type == QtFatalMsg)
        std::abort();
}
