// vlclientui-notifier: the tray application, one per logged-in user.
//
// Signals: SIGINT, SIGTERM and SIGQUIT quit (each handled once: a second delivery takes
// the system's default action, the way out of a hung quit); SIGUSR1 is logged; SIGUSR2
// ends with 100, which starts the program again. SIGUSR1 and SIGUSR2 stay handled, so a
// second one never kills the tray. The handlers only write the signal number to a pipe;
// the main thread's event loop acts on it.
#include "qtcommon/QtLogHandler.h"
#include "qtcommon/UserSettings.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavcommon/CredentialKeyFile.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlclientui-notifier/NotifierResources.h"
#include "vlclientui-notifier/TrayPaths.h"
#include "vlclientui-notifier/VLAVClientNotifierApplication.h"
#include "vlutil/PidFileHandler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

// Sanitizer builds: the D-Bus library, which the notification layer and Qt's X11 platform
// open, keeps one buffer for the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int RestartCode = 100;
int signalPipe[2] = {-1, -1};

extern "C" void recordSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void install(int number, bool once)
{
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = once ? (SA_RESETHAND | SA_NODEFER) : SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

// Acts on a recorded signal in the main thread.
void onSignal(int number)
{
    switch (number) {
    case SIGUSR1:
        qWarning().noquote() << QStringLiteral("show QTService Signal caught: %1").arg(number);
        break;
    case SIGUSR2:
        qWarning().noquote() << QStringLiteral("exit QtService Signal caught: %1").arg(number);
        QCoreApplication::exit(RestartCode);
        break;
    default:
        qWarning().noquote() << QStringLiteral("exit QtService Signal caught: %1").arg(number);
        QCoreApplication::exit(0);
    }
}

void addLibraryPath(const QString& applicationFolder)
{
    for (const char* folder : {"/../lib64/", "/../lib/"}) {
        const QDir dir(applicationFolder + QString::fromLatin1(folder));
        if (dir.exists()) {
            QCoreApplication::addLibraryPath(dir.absolutePath());
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strstr(argv[1], "session"))
        return 0;

    const QByteArray pidFile = QFile::encodeName(TrayPaths::PidFile());
    if (PidFileHandler::IsProcessRunning(pidFile.constData(), argv[0]))
        return 0;
    auto pid = std::make_unique<PidFileHandler>(pidFile.constData());

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe");
        return 1;
    }
    install(SIGINT, true);
    install(SIGTERM, true);
    install(SIGQUIT, true);
    install(SIGUSR1, false);
    install(SIGUSR2, false);

    InitNotifierResources();
    auto app = std::make_unique<VLAVClientNotifierApplication>(argc, argv);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            onSignal(byte);
    });

    const QString applicationFolder = QCoreApplication::applicationDirPath();
    if (!Veltra::LoggingInitializer::Setup(TrayPaths::LoggingConfiguration(applicationFolder).toStdString(), "")) {
        std::cerr << "Failed to initialize logging from configuration file." << std::endl;
        std::cerr << "Falling back to console logging." << std::endl;
    }
    VELTRA::CredentialKeyFile::Load(Poco::Logger::root());
    auto userSettings = std::make_unique<UserSettings>();
    VELTRA::SetQtLogLevel(userSettings->LogLevel());
    qInstallMessageHandler(LogToFile);
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltra"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("veltra.example"));
    QCoreApplication::setApplicationName(QStringLiteral("vlavclient qml frontend"));
    addLibraryPath(applicationFolder);
    qWarning().noquote() << QStringLiteral("Running: %1 (v%2) - Build date: [%3 / %4] - Qt version: [%5]")
                                .arg(QCoreApplication::applicationName(),
                                     QString::fromStdString(VELTRA::PACKAGE_VERSION), QStringLiteral(__DATE__),
                                     QStringLiteral(__TIME__), QStringLiteral(QT_VERSION_STR));
    qDebug().noquote() << "application main path: " + applicationFolder;

    const int code = app->exec();

    const QString executable = QCoreApplication::applicationFilePath();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    userSettings.reset();
    app.reset();
    pid.reset();
    if (code == RestartCode) {
        qWarning().noquote() << "Restarting " + executable + " with arguments " + arguments.join(QLatin1Char(' '));
        QProcess::startDetached(executable, arguments);
    }
    return code;
}
