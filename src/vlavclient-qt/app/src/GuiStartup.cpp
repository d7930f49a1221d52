/*
 * Puts together the start-up names, paths and banner and sets up the SIGUSR1 report. LibraryFolder
 * looks at the disk, while the other path functions join text without checking that the result
 * exists. The report runs inside a signal handler, so catcher and check_mask print through Write
 * and WriteNumber, which use write(2) and a stack buffer instead of stdio.
 */
#include "vlavclientqt/GuiStartup.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace GuiStartup {

bool EndsAtOnce(const QStringList& arguments)
{
    // front() needs a non-empty list, hence the order of the two tests.
    return !arguments.isEmpty() && arguments.front().contains(QLatin1String("session"));
}

void NameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Veltra"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("veltra.xx"));
    QCoreApplication::setApplicationName(QLatin1String(ApplicationName));
    QApplication::setWindowIcon(QIcon(QLatin1String(LogoResource)));
}

QString PidFilePath() { return QDir::homePath() + QStringLiteral("/.veltra/") + QLatin1String(PidFileName); }

QString LoggingConfigPath(const QString& applicationDir)
{
    return applicationDir + QStringLiteral("/../Config/vlavclient-qt.ini");
}

QString LibraryFolder(const QString& applicationDir)
{
    // The first existing folder wins, so lib64 goes before lib. For /opt/x/bin with only lib
    // present the result is /opt/x/lib, as absolutePath resolves the "..".
    for (const char* folder : {"/../lib64/", "/../lib/"}) {
        const QDir dir(applicationDir + QLatin1String(folder));
        if (dir.exists())
            return dir.absolutePath();
    }
    return {};
}

QString Banner(const QString& applicationName, const QString& version, const QString& buildDate,
               const QString& buildTime, const QString& qtVersion)
{
    // One arg call with all values replaces in a single pass, so a "%2" inside a value stays as it
    // is.
    return QStringLiteral("Running: %1 (v%2) - Build date: [%3 / %4] - Qt version: [%5]")
        .arg(applicationName, version, buildDate, buildTime, qtVersion);
}

namespace {

void Write(int fd, const char* text) { (void)!::write(fd, text, std::strlen(text)); }

// The decimal digits of a small non-negative number, without the C library's formatting.
void WriteNumber(int fd, int number)
{
    char digits[12];
    int at = sizeof digits;
    digits[--at] = '\0';
    // Fills the buffer from its end: 10 stores '0', then '1', and the text starts at the '1'.
    // Testing after the first round gives 0 its one digit.
    do {
        digits[--at] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && at > 0);
    Write(fd, digits + at);
}

} // namespace

void check_mask(int signalNumber, const char* signalName)
{
    sigset_t mask;
    sigemptyset(&mask);
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    // Numbers outside 1 to 32 are reported as unblocked without a look at the mask.
    const bool blocked = signalNumber > 0 && signalNumber < 33 && sigismember(&mask, signalNumber) == 1;
    Write(STDOUT_FILENO, "the ");
    Write(STDOUT_FILENO, signalName);
    Write(STDOUT_FILENO, blocked ? " signal is blocked.\n" : " signal is unblocked.\n");
}

void catcher(int signalNumber)
{
    Write(STDERR_FILENO, "Signal caught: ");
    WriteNumber(STDERR_FILENO, signalNumber);
    Write(STDERR_FILENO, "\n");
    check_mask(SIGUSR1, "SIGUSR1");
    check_mask(SIGUSR2, "SIGUSR2");
}

bool InstallCatcher()
{
    struct sigaction action {};
    action.sa_handler = catcher;
    sigemptyset(&action.sa_mask);
    // SIGUSR1 is blocked during its own handler by default, so a report from catcher shows both
    // signals as blocked.
    sigaddset(&action.sa_mask, SIGUSR2);
    return ::sigaction(SIGUSR1, &action, nullptr) == 0;
}

} // namespace GuiStartup
