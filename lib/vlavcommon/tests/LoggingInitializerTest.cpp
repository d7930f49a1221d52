/*
 * Checks how logging is set up from a configuration: paths of file channels are expanded and their
 * folders made, file channels are replaced by ones that do not throw, and control characters and
 * overlong messages are made harmless to a reader of the log. The fixture points HOME into a
 * temporary folder and shuts Poco's loggers down after each test, since both are shared by the
 * whole process. Most tests then go the same way: build a configuration, run the initializer, log
 * through Poco and compare the file byte by byte.
 */
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/EscapingChannel.h"

#include "testing/TempRoot.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/LoggingConfigurator.h>
#include <Poco/Util/MapConfiguration.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using Veltra::LoggingInitializer;
namespace fs = std::filesystem;

class LoggingInitializerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept for TearDown(). With HOME moved, "~" and "$HOME" in the tests lead into the
        // temporary folder and not into the home of whoever runs them.
        const char* home = std::getenv("HOME");
        m_home = home ? home : "";
        ::setenv("HOME", (m_dir / "home").c_str(), 1);
        // A regular file in the place of a folder makes creating anything below it fail, even for
        // root, whom permissions would not stop.
        std::ofstream(m_dir / "blocker") << "a file where a folder is wanted";
    }
    void TearDown() override
    {
        ::setenv("HOME", m_home.c_str(), 1);
        // Releases the loggers, so channels and levels set by one test do not reach the next.
        Poco::Logger::shutdown();
    }

    Poco::Util::AbstractConfiguration::Ptr config(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        Poco::AutoPtr<Poco::Util::MapConfiguration> c(new Poco::Util::MapConfiguration);
        for (const auto& [key, value] : entries)
            c->setString(key, value);
        return c;
    }
    // Its folder would lie below the regular file "blocker", so it can never be made.
    std::string unreachable() const { return m_dir / "blocker/sub/x.log"; }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    VeltraTesting::TempDir m_dir;
    std::string m_home;
};

TEST_F(LoggingInitializerTest, ExpandsAndCreatesEveryFileChannelFolder)
{
    // Channel a cannot have its folder, b and c use the two ways to write the home folder, and d
    // has a path but is no file channel.
    auto c = config({{"logging.channels.a.class", "FileChannel"},
                     {"logging.channels.a.path", unreachable()},
                     {"logging.channels.b.class", "FileChannel"},
                     {"logging.channels.b.path", "~/logs/b.log"},
                     {"logging.channels.c.class", "FileChannel"},
                     {"logging.channels.c.path", "$HOME/env/c.log"},
                     {"logging.channels.d.class", "ConsoleChannel"},
                     {"logging.channels.d.path", "~/console/never"}});
    ::testing::internal::CaptureStderr();
    // One folder that fails makes the result false, although b and c are still dealt with.
    EXPECT_FALSE(LoggingInitializer::ExpandCreateLoggingPaths(c));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to create logging directory with: "),
              std::string::npos);
    // The failure of "a" does not stop the channels after it.
    EXPECT_EQ(c->getString("logging.channels.b.path"), m_dir / "home/logs/b.log");
    EXPECT_TRUE(fs::is_directory(m_dir / "home/logs"));
    EXPECT_EQ(c->getString("logging.channels.c.path"), m_dir / "home/env/c.log");
    EXPECT_TRUE(fs::is_directory(m_dir / "home/env"));
    // The path of a channel of another class is neither expanded nor created.
    EXPECT_EQ(c->getString("logging.channels.d.path"), "~/console/never");
    EXPECT_FALSE(fs::exists(m_dir / "home/console"));
}

TEST_F(LoggingInitializerTest, ChannelPathErrors)
{
    struct {
        // Without a file channel there is nothing to do, which counts as success. A file channel
        // without a path gets the same message as one with a relative path.
        std::vector<std::pair<std::string, std::string>> entries;
        bool expected;
        const char* stderrText;
    } cases[] = {
        {{{"logging.channels.c.class", "ConsoleChannel"}}, true, ""},
        {{}, true, ""},
        {{{"logging.channels.f.class", "FileChannel"}, {"logging.channels.f.path", "relative/x.log"}}, false,
         "Expecting an absolute path - aborting\n"},
        {{{"logging.channels.f.class", "FileChannel"}}, false, "Expecting an absolute path - aborting\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoggingInitializer::ExpandCreateLoggingPaths(config(c.entries)), c.expected);
        // Compared as a whole, so the cases that succeed must also print nothing.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText);
    }
}

TEST_F(LoggingInitializerTest, PathKeyOfTheFirstFileChannel)
{
    // Channel a is passed over for its class, and of the two file channels the first, b, is taken.
    EXPECT_EQ(LoggingInitializer::LoggingConfigPathKey(config({{"logging.channels.a.class", "ConsoleChannel"},
                                                               {"logging.channels.b.class", "FileChannel"},
                                                               {"logging.channels.c.class", "FileChannel"}})),
              "logging.channels.b.path");
    EXPECT_EQ(LoggingInitializer::LoggingConfigPathKey(config({{"logging.channels.a.class", "ConsoleChannel"}})), "");
}

// A properties file whose root logger writes at debug level into the file
// channel "file" at `path`.
std::string LoggingFile(const std::string& path)
{
    // The pattern %t writes the message text alone, so tests can compare the file without a time
    // stamp in it.
    return "logging.loggers.root.channel = file\n"
           "logging.loggers.root.level = debug\n"
           "logging.channels.file.class = FileChannel\n"
           "logging.channels.file.path = " + path + "\n"
           "logging.channels.file.formatter.class = PatternFormatter\n"
           "logging.channels.file.formatter.pattern = %t\n";
}

TEST_F(LoggingInitializerTest, SetupFallsBackWhenTheFolderCannotBeMade)
{
    // The unnamed stream is closed at the end of the statement, so the file is complete when
    // Setup() reads it.
    std::ofstream(m_dir / "logging.properties") << LoggingFile(unreachable());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(LoggingInitializer::Setup(m_dir / "logging.properties", m_dir / "fallback/app.log"));
    ::testing::internal::GetCapturedStderr();
    Poco::Logger::root().information("hello");
    // The fallback replaces just the path: the level and the pattern still come from the
    // properties file.
    EXPECT_EQ(read(m_dir / "fallback/app.log"), "hello\n");
}

TEST_F(LoggingInitializerTest, SetupConfiguresLoggingEvenWithoutFallback)
{
    std::ofstream(m_dir / "logging.properties") << LoggingFile(unreachable());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoggingInitializer::Setup(m_dir / "logging.properties", ""));
    ::testing::internal::GetCapturedStderr();
    // Poco's root logger starts at information, so debug shows that the configuration was applied
    // although Setup() returned false.
    EXPECT_EQ(Poco::Logger::root().getLevel(), Poco::Message::PRIO_DEBUG);
}

// The daemons' configurations name POCO's file channel; a log that cannot be written
// (here: every write fails) must not throw into the code that logs.
TEST_F(LoggingInitializerTest, FileChannelsNeverThrowIntoTheirCaller)
{
    auto c = config({{"logging.loggers.root.channel", "file"},
                     {"logging.loggers.root.level", "information"},
                     {"logging.channels.file.class", "FileChannel"},
                     {"logging.channels.file.path", "/dev/full"}});
    // The folder /dev exists, so the path step succeeds and the failure comes with the first
    // write.
    ASSERT_TRUE(LoggingInitializer::ExpandCreateLoggingPaths(c));
    // The class is changed in the configuration itself, as Poco's configurator creates channels by
    // that name. This is why the call has to come before configure(), and why
    // LoggingConfigPathKey() must know the new name too.
    EXPECT_EQ(c->getString("logging.channels.file.class"), "GuardedFileChannel");
    EXPECT_EQ(LoggingInitializer::LoggingConfigPathKey(c), "logging.channels.file.path");
    Poco::Util::LoggingConfigurator().configure(c);
    EXPECT_NO_THROW(Poco::Logger::root().information("lost"));
    EXPECT_NO_THROW(Poco::Logger::root().error("lost too"));
}

// A program's layered configuration: the file channel comes from a file layer that is
// ahead of the writeable one, as a daemon's configuration file is.
TEST_F(LoggingInitializerTest, FileChannelsOfALayeredConfigurationAreGuardedToo)
{
    Poco::AutoPtr<Poco::Util::LayeredConfiguration> layered(new Poco::Util::LayeredConfiguration);
    // The writeable layer is added first. A value set through the layered configuration lands
    // here, where the layer added next, which is searched before it, could hide it.
    layered->add(config({}), -100, true);
    layered->add(config({{"logging.loggers.root.channel", "file"},
                         {"logging.channels.file.class", "FileChannel"},
                         {"logging.channels.file.path", "/dev/full"}}),
                 -100, false);
    // The second argument makes this pointer take a reference of its own, so that both pointers
    // can release the object.
    Poco::Util::AbstractConfiguration::Ptr c(layered.get(), true);
    ASSERT_TRUE(LoggingInitializer::ExpandCreateLoggingPaths(c));
    // The class is already replaced by now, and the channel still has to be handled as a file
    // channel.
    ASSERT_TRUE(LoggingInitializer::ExpandCreateLoggingPaths(c)) << "a second time";
    EXPECT_EQ(c->getString("logging.channels.file.class"), "GuardedFileChannel");
    Poco::Util::LoggingConfigurator().configure(c);
    EXPECT_NO_THROW(Poco::Logger::root().information("lost"));
}

TEST_F(LoggingInitializerTest, SetupWithAWorkingConfiguration)
{
    std::ofstream(m_dir / "logging.properties") << LoggingFile("~/logs/app.log");
    EXPECT_TRUE(LoggingInitializer::Setup(m_dir / "logging.properties", m_dir / "fallback/app.log"));
    Poco::Logger::root().debug("ready");
    EXPECT_EQ(read(m_dir / "home/logs/app.log"), "ready\n");
    // With a path that works, the fallback must leave no trace, not even its folder.
    EXPECT_FALSE(fs::exists(m_dir / "fallback"));
}

// A peer's text as it reaches a call site: a line feed that would start a forged line, a
// terminal's escape sequence, a real backslash, a C1 control character (UTF-8) and UTF-8
// that must stay readable.
const std::string Hostile = "job x\nFORGED line \x1b[31mred\\n \xc2\x9b" "2J Gr\xc3\xbc\xc3\x9f" "e";
// The line feed becomes \n, the escape character \x1b and the two bytes of the C1 character
// \xc2\x9b. The real backslash is doubled, so it cannot be mistaken for the start of an escape.
// The umlauts stay. The literals are split because a hex escape would otherwise take in the digit
// or letter after it.
const std::string Visible = "job x\\nFORGED line \\x1b[31mred\\\\n \\xc2\\x9b" "2J Gr\xc3\xbc\xc3\x9f" "e";

// Whatever channels and formatters a configuration names (as shipped, or as an
// administrator edited it), every logger writes the control characters of every message
// as visible escapes, once: the loggers made before logging was set up, those named in
// the configuration and those made afterwards.
TEST_F(LoggingInitializerTest, EveryConfigurationWritesControlCharactersAsVisibleEscapesOnce)
{
    const std::string log = m_dir / "logs/app.log";
    const std::string other = m_dir / "logs/other.log";
    // The shapes differ in how many channels a message passes and where its formatter sits.
    // Escaping at each step of a chain would double the backslashes; escaping at one named channel
    // would miss the channel written inline. In the third shape the root logger is not configured
    // at all, and app.job gets its channel from app.
    const struct {
        const char* shape;
        std::string properties;
        std::string line; // of `log`, and of `other` where the shape writes it too
    } shapes[] = {
        {"file channel alone",
         "logging.loggers.root.channel = file\n"
         "logging.loggers.root.level = debug\n"
         "logging.channels.file.class = FileChannel\n"
         "logging.channels.file.path = " + log + "\n",
         Visible + "\n"},
        {"formatting channel in front of the file (as shipped)",
         "logging.loggers.root.channel = front\n"
         "logging.loggers.root.level = debug\n"
         "logging.channels.front.class = FormattingChannel\n"
         "logging.channels.front.channel = file\n"
         "logging.channels.front.formatter.class = PatternFormatter\n"
         "logging.channels.front.formatter.pattern = %p %s: %t\n"
         "logging.channels.file.class = FileChannel\n"
         "logging.channels.file.path = " + log + "\n",
         "Information app.job: " + Visible + "\n"},
        {"a logger of its own with a channel written inline",
         "logging.loggers.app.name = app\n"
         "logging.loggers.app.level = debug\n"
         "logging.loggers.app.channel.class = FileChannel\n"
         "logging.loggers.app.channel.path = " + log + "\n"
         "logging.loggers.app.channel.pattern = [%t]\n",
         "[" + Visible + "]\n"},
        {"a splitter to two files",
         "logging.loggers.root.channel = both\n"
         "logging.loggers.root.level = debug\n"
         "logging.channels.both.class = SplitterChannel\n"
         "logging.channels.both.channels = file, second\n"
         "logging.channels.file.class = FileChannel\n"
         "logging.channels.file.path = " + log + "\n"
         "logging.channels.second.class = SimpleFileChannel\n"
         "logging.channels.second.path = " + other + "\n",
         Visible + "\n"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.shape);
        // Removes both files of the shape before, or its lines would be compared again.
        fs::remove_all(m_dir / "logs");
        fs::create_directories(m_dir / "logs"); // a channel written inline has its folder made by no one
        // The reference is good until shutdown() at the end of this round, so it is fetched anew
        // each time.
        Poco::Logger& early = Poco::Logger::get("app.job"); // made before logging is set up
        std::ofstream(m_dir / "logging.properties") << shape.properties;
        ASSERT_TRUE(LoggingInitializer::Setup(m_dir / "logging.properties", ""));
        early.information(Hostile);
        // A logger that is created now takes its channel from its parent, so it must come out
        // escaped without another call.
        Poco::Logger::get("app.job.later").information(Hostile);
        // Were the channels wrapped once more, the \n of the next message would come out with two
        // backslashes.
        LoggingInitializer::EscapeControlCharacters(); // a second time changes nothing
        Poco::Logger::get("app.job").information(Hostile);
        // Three lines: from the early logger, the later one and the early one again. The name is
        // replaced in the middle line, which makes a difference just for the shape whose pattern
        // prints the source.
        EXPECT_EQ(read(log), shape.line + std::regex_replace(shape.line, std::regex("app\\.job:"), "app.job.later:") +
                                 shape.line);
        if (fs::exists(other)) {
            EXPECT_EQ(read(other), Visible + "\n" + Visible + "\n" + Visible + "\n");
        }
        // The next shape has to start with loggers that know nothing of this one.
        Poco::Logger::shutdown();
    }
}

// A message far longer than any line a reader needs (a peer's path of many megabytes, a
// server's answer logged whole) keeps its first 8 KiB, escaped, and says how much was cut;
// the cut never splits an escape or a UTF-8 character.
TEST_F(LoggingInitializerTest, EveryConfigurationClipsALongMessageWithAMark)
{
    const std::string log = m_dir / "logs/app.log";
    std::ofstream(m_dir / "logging.properties") << "logging.loggers.root.channel = file\n"
                                                   "logging.loggers.root.level = debug\n"
                                                   "logging.channels.file.class = FileChannel\n"
                                                   "logging.channels.file.path = " + log + "\n";
    ASSERT_TRUE(LoggingInitializer::Setup(m_dir / "logging.properties", ""));
    const std::string umlaut = "\xc3\xbc";
    // The bound of 8192 holds for the escaped text, while the mark counts the bytes cut from the
    // original. "scan:/" has 6 bytes, so 8186 more fit. After 8191 plain bytes a line feed would
    // need two, so it goes with the 10 bytes behind it: 11 cut. An umlaut there is two bytes in
    // the original as well: 12 cut. Of 5000 line feeds, 4096 fit at two bytes each and 904 are
    // cut. The mark itself comes on top of the bound.
    const struct {
        const char* what;
        std::string text;
        std::string line;
    } cases[] = {
        {"exactly the bound, plain", std::string(8192, 'a'), std::string(8192, 'a')},
        {"one byte more", std::string(8193, 'a'), std::string(8192, 'a') + "\xe2\x80\xa6[1 bytes cut]"},
        {"32 MiB path", "scan:/" + std::string(32u << 20, 'A'),
         "scan:/" + std::string(8186, 'A') + "\xe2\x80\xa6[" + std::to_string((32u << 20) - 8186) + " bytes cut]"},
        {"escapes are not split", std::string(8191, 'a') + "\n" + std::string(10, 'b'),
         std::string(8191, 'a') + "\xe2\x80\xa6[11 bytes cut]"},
        {"characters are not split", std::string(8191, 'a') + umlaut + std::string(10, 'b'),
         std::string(8191, 'a') + "\xe2\x80\xa6[12 bytes cut]"},
        {"escaped text counts", std::string(5000, '\n'),
         [] { std::string s; for (int i = 0; i < 4096; ++i) s += "\\n"; return s; }() + "\xe2\x80\xa6[904 bytes cut]"},
    };
    // All cases go into one file, so the expected text grows with each of them and is compared
    // once at the end.
    std::string expected;
    for (const auto& c : cases) {
        Poco::Logger::get("app").information(c.text);
        expected += c.line + "\n";
    }
    const std::string written = read(log);
    EXPECT_EQ(written.size(), expected.size());
    // Compared as a condition, so that a failure does not print both texts, which would be more
    // than 32 MiB if nothing were cut.
    EXPECT_TRUE(written == expected);
    // Shown() must give the same text when called directly as the log does; here a failure also
    // names its case.
    for (const auto& c : cases)
        EXPECT_EQ(Veltra::EscapingChannel::Shown(c.text), c.line) << c.what;
}

// A program on POCO's application framework: the framework configures logging from the
// program's configuration in its first subsystem; the escaping subsystem, added next,
// is in place before any later subsystem starts (and logs).
TEST_F(LoggingInitializerTest, TheEscapingSubsystemIsInPlaceBeforeTheProgramsOwnSubsystemsStart)
{
    class Talkative : public Poco::Util::Subsystem {
    public:
        const char* name() const override { return "Talkative"; }

    protected:
        // Logs while the subsystems are being started, the earliest moment at which a program's
        // own subsystem can.
        void initialize(Poco::Util::Application&) override { Poco::Logger::get("talkative").information(Hostile); }
        void uninitialize() override {}
    };
    class Program : public Poco::Util::Application {
    public:
        Program()
        {
            // Subsystems start in the order they were added, so this one has to come before
            // Talkative. The application takes ownership of both.
            addSubsystem(LoggingInitializer::EscapingSubsystem());
            addSubsystem(new Talkative);
        }

    protected:
        int main(const std::vector<std::string>&) override
        {
            Poco::Logger::get("program").information(Hostile);
            return EXIT_OK;
        }
    };
    const std::string log = m_dir / "program.log";
    {
        Program program;
        // An array and not a literal, because argv needs characters that can be written to.
        char name[] = "program";
        char* argv[] = {name, nullptr};
        program.init(1, argv);
        // Added between init() and run(): the subsystems are started in run(), so the logging
        // subsystem still finds these entries.
        program.config().add(config({{"logging.loggers.root.channel", "file"},
                                     {"logging.loggers.root.level", "information"},
                                     {"logging.channels.file.class", "FileChannel"},
                                     {"logging.channels.file.path", log}}),
                             0, false);
        EXPECT_EQ(program.run(), Poco::Util::Application::EXIT_OK);
    }
    // The first line comes from Talkative's start, the second from main(). Both are escaped once.
    EXPECT_EQ(read(log), Visible + "\n" + Visible + "\n");
}

TEST_F(LoggingInitializerTest, SetupReportsAMissingOrEmptyConfigurationPath)
{
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoggingInitializer::Setup("", m_dir / "fallback/app.log"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no config given to initialize logging - aborting\n");

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoggingInitializer::Setup(m_dir / "missing.properties", m_dir / "fallback/app.log"));
    // Just the start is compared, as the rest is the text of the exception.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("Failed to read " + (m_dir / "missing.properties") +
                                                              " because of ", 0),
              0u);
    // The fallback stands in for a log path that cannot be used, not for a configuration that
    // cannot be read.
    EXPECT_FALSE(fs::exists(m_dir / "fallback"));
}

} // namespace
