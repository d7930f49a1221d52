// The main of every Qt test program: GoogleTest cases inside one QApplication with the
// fixed test look; the first failed assertion of a case saves a picture of each open
// window into the test output folder.
#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <iostream>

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

int main(int argc, char** argv)
{
    VeltraQtTesting::PrepareEnvironment();
    QApplication app(argc, argv);
    VeltraQtTesting::ApplyFixedLook();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PicturesOnFailure);
    return RUN_ALL_TESTS();
}
