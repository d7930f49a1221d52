#pragma once
// What every Qt test program of the project shares. The test main (src/QtTestMain.cpp,
// compiled into each program by veltra_qt_tests) prepares the fixed look before the
// QApplication exists and saves a picture of every open window when an assertion fails,
// so a failing test leaves something to look at.
//
// Pictures go to OutputFolder(): "<build>/test-output/<program>/" under ctest.
#include "testing/EnvironmentScope.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace VeltraQtTesting {

// Before the QApplication exists: Qt's offscreen platform unless a platform was chosen
// (the Xvfb runner chooses xcb), no desktop theme, and a font configuration that knows
// only the DejaVu fonts (Debian's fonts-dejavu-core), so that texts measure and pictures
// come out the same on every machine.
void PrepareEnvironment();
// After the QApplication exists: the Fusion style and DejaVu Sans as application font.
void ApplyFixedLook();

// "$VELTRA_BUILD_DIR/test-output/<program>", or "test-output/<program>" in the working
// folder when the program runs outside ctest, with "/<screen>" ("1280x800") added when
// the program runs on a screen of its own (VELTRA_XVFB_SCREEN); created on first use.
QString OutputFolder();

// Saves a picture of `widget`'s window as "<suite>.<test>-<tag>.png" in OutputFolder()
// and returns its path; empty when the picture could not be written. For test bodies.
QString SaveScreenshot(QWidget* widget, const QString& tag);

// Saves a picture of every visible top-level window as "<name>-<n>.png"; the paths
// written. For test event listeners, which must not ask GoogleTest for the running test.
QStringList SaveAllWindows(const QString& name);

// Environment variables set or unset while the object lives, e.g. HOME for per-user
// files and LANG for the language a program reads.
using ScopedEnvironment = VeltraTesting::EnvironmentScope;

// The system language as the product reads it (LC_ALL, LC_MESSAGES, LANG), e.g. "de_DE".
class ScopedLanguage : public ScopedEnvironment {
public:
    explicit ScopedLanguage(const std::string& locale)
        : ScopedEnvironment({{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", locale + ".UTF-8"}})
    {
    }
};

} // namespace VeltraQtTesting
