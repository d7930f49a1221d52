// vlavclient-qt: the GUI. It runs once per user (a per-user pid file keeps a second copy
// from starting), routes every Qt message into the logging library, builds the main
// window, hands it the start arguments and runs the event loop. SIGUSR1 shows the window,
// SIGUSR2 asks the user to quit for a restart after a program update, SIGINT, SIGTERM and
// SIGQUIT end the program while no scan runs. An event loop that ends with 100 starts a
// fresh copy with the same arguments.
//
// Exit codes: 0 normal end (also when the user's GUI already runs, and for a first
// argument containing "session"); 100 restart after a program update.
#include "qtcommon/QtLogHandler.h"
#include "qtcommon/UserSettings.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavclientqt/GuiStartup.h"
#include "vlavclientqt/QtResources.h"
#include "vlavclientqt/SignalBridge.h"
#include "vlavclientqt/VLAVDialog.h"
#include "vlavcommon/CredentialKeyFile.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlutil/PidFileHandler.h"

#include <QApplication>
#include <QDebug>
#include <QProcess>

#include <csignal>
#include <iostream>
#include <memory>

// Sanitizer builds: libraries of the desktop below Qt (D-Bus, fontconfig) keep buffers for
// the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

namespace {

// The work of the five signals, in the GUI thread (the handlers only post the number).
void on_signal(int number)
{
    qWarning().noquote() << QStringLiteral("show QTService Signal caught: %1").arg(number);
    VLAVDialog* window = VLAVDialog::getInstance();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void on_signal2(int number)
{
    qWarning().noquote() << QStringLiteral("exit QtService Signal caught: %1").arg(number);
    if (VLAVDialog::getInstance()->notifyUpgradeAndExit())
        QCoreApplication::exit(GuiStartup::RestartExitCode);
}

void on_signal3(int number)
{
    qWarning().noquote() << QStringLiteral("exit QtService Signal caught: %1").arg(number);
    // A running scan goes on: the user ends it first.
    if (VLAVDialog::getInstance()->IsIdle())
        QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    if (GuiStartup::EndsAtOnce(arguments))
        return 0;

    const QByteArray pidFile = GuiStartup::PidFilePath().toLocal8Bit();
    if (PidFileHandler::IsOwnProcessRunning(pidFile.constData(), argv[0]))
        return 0;
    auto pid = std::make_unique<PidFileHandler>(pidFile.constData());

    auto bridge = std::make_unique<SignalBridge>();
    bridge->Install({SIGUSR1, SIGUSR2});
    InitVlavclientQtResources();

    auto app = std::make_unique<QApplication>(argc, argv);
    const QString config = GuiStartup::LoggingConfigPath(QCoreApplication::applicationDirPath());
    if (!Veltra::LoggingInitializer::Setup(config.toStdString(), std::string())) {
        std::cerr << "Failed to initialize logging from configuration file." << std::endl;
        std::cerr << "Falling back to console logging." << std::endl;
    }
    VELTRA::CredentialKeyFile::Load(Poco::Logger::root());
    bridge->Install({SIGINT, SIGTERM, SIGQUIT});

    auto settings = std::make_unique<UserSettings>();
    VELTRA::SetQtLogLevel(settings->LogLevel());
    qInstallMessageHandler(LogToFile);

    QGuiApplication::setQuitOnLastWindowClosed(true);
    GuiStartup::NameApplication();
    const QString libraries = GuiStartup::LibraryFolder(QCoreApplication::applicationDirPath());
    if (!libraries.isEmpty())
        QCoreApplication::addLibraryPath(libraries);
    qWarning().noquote() << GuiStartup::Banner(QCoreApplication::applicationName(),
                                               QString::fromStdString(VELTRA::PACKAGE_VERSION),
                                               QStringLiteral(__DATE__), QStringLiteral(__TIME__),
                                               QStringLiteral(QT_VERSION_STR));

    VLAVDialog::getInstance()->start(arguments);

    QObject::connect(bridge.get(), &SignalBridge::signal_received, [](int number) {
        if (number == SIGUSR1)
            on_signal(number);
        else if (number == SIGUSR2)
            on_signal2(number);
        else
            on_signal3(number);
    });
    bridge->Listen();
    const int code = QApplication::exec();

    bridge->Uninstall();
    GuiStartup::InstallCatcher();
    qWarning().noquote() << QStringLiteral("reset SIGUSR1 %1").arg(SIGUSR1);
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList restartArguments = QCoreApplication::arguments().mid(1);

    // The window's threads end, and the window goes, while the application object lives.
    VLAVDialog::destroyInstance();
    bridge.reset();
    settings.reset();
    app.reset();
    pid.reset();

    if (code == GuiStartup::RestartExitCode) {
        qWarning().noquote() << "Restarting " + program + " with arguments " + restartArguments.join(' ');
        QProcess::startDetached(program, restartArguments, QString());
    }
    return code;
}
