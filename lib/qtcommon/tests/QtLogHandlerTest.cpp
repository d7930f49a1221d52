/*
 * Checks how Qt messages pass through LogToFile into the Poco log and which of them the program's
 * level holds back. A guard object installs the handler and sets the level for one scope, while a
 * LogCapture declared outside that scope records what arrives, so the expectations run after the
 * handler and level are restored. The fatal case runs in a child process because qFatal ends the
 * process.
 */
#include "qtcommon/QtLogHandler.h"

#include "testing/LogCapture.h"

#include <Poco/ConsoleChannel.h>

#include <gtest/gtest.h>

#include <QDebug>

#include <thread>

namespace {

using Priority = Poco::Message::Priority;

// The handler installed and the program's level set while the object lives.
class HandlerInstalled {
public:
    // The old level must be read before the body sets the new one, since the destructor puts it
    // back.
    explicit HandlerInstalled(int level)
        : m_level(VELTRA::QtLogLevel())
        , m_previous(qInstallMessageHandler(LogToFile))
    {
        VELTRA::SetQtLogLevel(level);
    }
    ~HandlerInstalled()
    {
        qInstallMessageHandler(m_previous);
        VELTRA::SetQtLogLevel(m_level);
    }

private:
    int m_level;
    QtMessageHandler m_previous;
};

struct LevelCase {
    int level;
    bool debug, info, warning, critical;
};

TEST(QtLogHandler, EachMessageTypePassesFromItsLevelOnWithItsPriority)
{
    EXPECT_EQ(VELTRA::LogLevelInt(QtDebugMsg), 4);
    EXPECT_EQ(VELTRA::LogLevelInt(QtInfoMsg), 3);
    EXPECT_EQ(VELTRA::LogLevelInt(QtWarningMsg), 2);
    EXPECT_EQ(VELTRA::LogLevelInt(QtCriticalMsg), 1);
    EXPECT_EQ(VELTRA::LogLevelInt(QtFatalMsg), 0);
    EXPECT_EQ(VELTRA::LogLevelInt(static_cast<QtMsgType>(17)), 0);

    // A message passes when its number is not above the level: at 3, info (3), warning (2) and
    // critical (1) pass, debug (4) does not.
    const LevelCase cases[] = {
        {0, false, false, false, false}, {1, false, false, false, true}, {2, false, false, true, true},
        {3, false, true, true, true},    {4, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        VeltraTesting::LogCapture log("");
        {
            HandlerInstalled handler(c.level);
            qDebug() << "a debug line";
            qInfo() << "an info line";
            qWarning() << "a warning line";
            qCritical() << "a critical line";
        }
        EXPECT_EQ(log.contains("a debug line", Priority::PRIO_INFORMATION), c.debug);
        EXPECT_EQ(log.contains("an info line", Priority::PRIO_INFORMATION), c.info);
        EXPECT_EQ(log.contains("a warning line", Priority::PRIO_WARNING), c.warning);
        EXPECT_EQ(log.contains("a critical line", Priority::PRIO_CRITICAL), c.critical);
        // The flags add up as 0 or 1, so level 3 allows exactly three entries and a duplicate
        // would fail.
        EXPECT_EQ(log.count(), static_cast<std::size_t>(c.debug + c.info + c.warning + c.critical));
    }
}

// Reads process-wide state, so it holds only if tests run earlier restore the level.
TEST(QtLogHandler, TheLevelIsTwoUntilTheProgramSetsIt) { EXPECT_EQ(VELTRA::QtLogLevel(), 2); }

TEST(QtLogHandler, MessagesOfOtherThreadsAndWideTextsArrive)
{
    VeltraTesting::LogCapture log("");
    {
        HandlerInstalled handler(2);
        // The join comes before the guard's scope ends, so the handler is still installed when the
        // thread logs. Without noquote the text would arrive in quotation marks.
        std::thread([] { qWarning().noquote() << QString::fromUtf8("Pr\u00fcfung l\u00e4uft"); }).join();
    }
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(QString::fromLocal8Bit(log.texts().front().c_str()), QString::fromUtf8("Pr\u00fcfung l\u00e4uft"));
}

TEST(QtLogHandlerDeathTest, AFatalMessageIsWrittenAndAbortsTheProcess)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The level, handler and channel set here change only the child process. Level 0 still lets
    // the fatal message through, as its number is 0.
    EXPECT_DEATH(
        {
            VELTRA::SetQtLogLevel(0);
            qInstallMessageHandler(LogToFile);
            Poco::Logger::root().setChannel(new Poco::ConsoleChannel); // standard error
            Poco::Logger::root().setLevel(Poco::Message::PRIO_TRACE);
            qFatal("the end of it");
        },
        "the end of it");
}

} // namespace
