// The main of every Qt test program: GoogleTest cases inside one QApplication with the
// fixed test look; the first failed assertion of a case saves a picture of each open
// window into the test output folder.
#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <vector>

#include <limits.h>
#include <unistd.h>

namespace {

// GoogleTest holds its lock while it reports a result: the name is taken at the start.
class PicturesOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        m_name = QString::fromStdString(std::string(info.test_suite_name()) + "." + info.name() + "-failure");
        m_saved = false;
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || m_saved)
            return;
        m_saved = true;
        for (const QString& path : VeltraQtTesting::SaveAllWindows(m_name))
            std::cerr << "window picture: " << path.toStdString() << "\n";
    }
    QString m_name;
    bool m_saved = false;
};

} // namespace

// Sanitizer builds: the D-Bus library, which Qt's X11 platform opens for the desktop
// session, keeps one buffer for the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

#ifdef VELTRA_QT_TESTS_XVFB_RUNNER
// A program of end-to-end GUI tests needs an X display. Unless a platform was chosen
// (the runner chooses xcb on its Xvfb display), it runs itself again through the runner.
static void RunOnXvfb(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return;
    std::vector<char*> args{const_cast<char*>("/bin/sh"), const_cast<char*>(VELTRA_QT_TESTS_XVFB_RUNNER), self};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv("/bin/sh", args.data());
    std::perror("cannot start the Xvfb runner");
}
#endif

int main(int argc, char** argv)
{
#ifdef VELTRA_QT_TESTS_XVFB_RUNNER
    RunOnXvfb(argc, argv);
#endif
    VeltraQtTesting::PrepareEnvironment();
    QApplication app(argc, argv);
    VeltraQtTesting::ApplyFixedLook();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PicturesOnFailure);
    return RUN_ALL_TESTS();
}
