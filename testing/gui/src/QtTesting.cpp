#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace VeltraQtTesting {

namespace {

// Debian's fonts-dejavu-core.
constexpr const char* FontFolder = "/usr/share/fonts/truetype/dejavu";

// A font configuration of this process alone that offers only the fixed fonts, in a
// private folder (mode 0700) that also serves as Qt's runtime folder.
void UseFixedFonts()
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/veltra-fonts-XXXXXX";
    if (!::mkdtemp(folder.data()))
        throw std::runtime_error("mkdtemp failed for " + folder);
    const std::string file = folder + "/fonts.conf";
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                        << "<fontconfig>\n  <dir>" << FontFolder << "</dir>\n"
                        << "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
                        // A family that is not there (the GUI asks for its own) gets DejaVu
                        // Sans, as a desktop's default sans-serif font would stand in.
                        << "  <match target=\"pattern\"><edit name=\"family\" mode=\"append\">"
                        << "<string>DejaVu Sans</string></edit></match>\n</fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    // Qt wants a private runtime folder; the same one serves.
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    // Fontconfig reads the file once, while the application starts; the folder may go
    // with the process.
    static const std::string keep = folder;
    std::atexit([] {
        std::remove((keep + "/fonts.conf").c_str());
        ::rmdir(keep.c_str());
    });
}

QString ProgramName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("qt-tests") : QFileInfo(path).fileName();
}

QString TestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromStdString(std::string(info->test_suite_name()) + "." + info->name())
                : QStringLiteral("no-test");
}

QString SavePicture(QWidget* widget, QString name)
{
    const QString path = OutputFolder() + "/" + name.replace('/', '_') + ".png";
    // Layouts waiting to be redone are redone first, as the event loop would before the
    // user sees the window: a picture taken right after a change shows no stale layout.
    // (an inner layout's pass may ask for its parent's; a few rounds settle any nesting)
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget->window()->grab().save(path, "PNG") ? path : QString();
}

} // namespace

void PrepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("QT_STYLE_OVERRIDE");
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    UseFixedFonts();
}

void ApplyFixedLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

QString OutputFolder()
{
    const QByteArray build = qgetenv("VELTRA_BUILD_DIR");
    const QString base = build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build);
    QString folder = base + "/test-output/" + ProgramName();
    // A program run again on another screen keeps its pictures apart: "1280x800".
    const QString screen = qEnvironmentVariable("VELTRA_XVFB_SCREEN").section(QLatin1Char('x'), 0, 1);
    if (!screen.isEmpty())
        folder += "/" + screen;
    QDir().mkpath(folder);
    return folder;
}

QString SaveScreenshot(QWidget* widget, const QString& tag)
{
    return widget ? SavePicture(widget, TestName() + "-" + tag) : QString();
}

QStringList SaveAllWindows(const QString& name)
{
    QStringList paths;
    int n = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QString path = SavePicture(window, name + "-" + QString::number(++n));
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

} // namespace VeltraQtTesting
