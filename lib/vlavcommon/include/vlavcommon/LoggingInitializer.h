#pragma once
// Prepares POCO logging: before logging is configured, the path of every file
// channel ("logging.channels.<name>.class" = "FileChannel") is expanded ("~" and
// environment variables) and its folder is created, so a log file can be
// opened on a fresh machine. Such channels are built as GuardedFileChannel, so a log
// that cannot be written (a full disk) never breaks the program that logs. Once logging
// is configured, every logger writes through an EscapingChannel, so the control
// characters of every message become visible escapes whatever channels and formatters the
// configuration (shipped or edited) names. Failures go to the standard error stream,
// since logging is not available yet. All operations are static.
#include <Poco/Util/AbstractConfiguration.h>
#include <Poco/Util/Subsystem.h>

#include <string>

namespace Veltra {

class LoggingInitializer {
public:
    // Reads `configFile` as a properties file, prepares its file channels
    // (giving the first file channel `fallbackLogFile` when a folder cannot be
    // created), configures POCO logging from it and escapes control characters
    // (EscapeControlCharacters). True when every file channel's folder exists
    // afterwards. Logging is configured also when the result is false, unless the
    // file could not be read.
    static bool Setup(const std::string& configFile, const std::string& fallbackLogFile);

    // Puts an EscapingChannel in front of the channel of every logger there is (one per
    // channel, shared by the loggers that share it); loggers made later copy their
    // parent's. Runs after logging is configured, and again after any code sets a
    // logger's channel itself. A logger already escaping is left as it is.
    static void EscapeControlCharacters();

    // For a program built on POCO's application framework, added in its constructor
    // before its own subsystems: the framework configures logging from the program's
    // configuration in its first subsystem, and this one, initialised next, runs
    // EscapeControlCharacters before any later subsystem can log.
    static Poco::Util::Subsystem* EscapingSubsystem();

    // Expands the path of every file channel, writes it back into the
    // configuration's writeable layer (with the guarded channel as its class) and
    // creates its folder. True when all
    // folders exist (also when there is no file channel). A daemon passes its
    // own configuration before POCO configures logging from it:
    //   ExpandCreateLoggingPaths(AbstractConfiguration::Ptr(&config(), true))
    static bool ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr configuration);

    // "logging.channels.<name>.path" of the first file channel, or empty text.
    static std::string LoggingConfigPathKey(Poco::Util::AbstractConfiguration::Ptr configuration);

    // Creates the folder holding `logFilePath` (which must be absolute).
    static bool CreateDirectories(const std::string& logFilePath);
};

} // namespace Veltra
