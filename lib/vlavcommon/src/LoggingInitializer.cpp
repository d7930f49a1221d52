#include "vlavcommon/LoggingInitializer.h"

#include "vlavcommon/EscapingChannel.h"
#include "vlavcommon/GuardedFileChannel.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/LoggingConfigurator.h>
#include <Poco/Util/MapConfiguration.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <iostream>
#include <limits>
#include <map>
#include <vector>

namespace Veltra {

namespace {

const std::string kChannels = "logging.channels";

const std::string kFileChannel = "FileChannel";

// Names of the channels whose class is exactly "FileChannel" (or already the guarded
// channel that stands in for it), in key order.
std::vector<std::string> FileChannels(const Poco::Util::AbstractConfiguration& configuration)
{
    Poco::Util::AbstractConfiguration::Keys names;
    configuration.keys(kChannels, names);
    std::vector<std::string> result;
    for (const std::string& name : names) {
        const std::string type = configuration.getString(kChannels + "." + name + ".class", "");
        if (type == kFileChannel || type == GuardedFileChannel::ClassName)
            result.push_back(name);
    }
    return result;
}

// Where the class of a file channel is set to the guarded channel. In a program's layered
// configuration a file loaded at the priority of the writeable layer, or ahead of it, would
// hide a value written there; so the classes go into a layer of their own ahead of all.
Poco::Util::AbstractConfiguration::Ptr GuardedClasses(Poco::Util::AbstractConfiguration::Ptr configuration)
{
    auto* layered = dynamic_cast<Poco::Util::LayeredConfiguration*>(configuration.get());
    if (!layered)
        return configuration;
    const std::string label = "guarded-file-channels";
    if (auto layer = layered->find(label))
        return layer;
    Poco::Util::AbstractConfiguration::Ptr layer(new Poco::Util::MapConfiguration);
    // The lowest priority goes first (among equals, the layer added last).
    layered->add(layer, label, std::numeric_limits<int>::min(), false);
    return layer;
}

class EscapingLoggingSubsystem : public Poco::Util::Subsystem {
public:
    const char* name() const override { return "EscapingLogging"; }

protected:
    void initialize(Poco::Util::Application&) override { LoggingInitializer::EscapeControlCharacters(); }
    void uninitialize() override {}
};

} // namespace

void LoggingInitializer::EscapeControlCharacters()
{
    Poco::Logger::root(); // the one every later logger descends from, also when none exists yet
    std::vector<std::string> names;
    Poco::Logger::names(names);
    std::map<Poco::Channel*, Poco::Channel::Ptr> escaping;
    for (const std::string& name : names) {
        Poco::Logger& logger = Poco::Logger::get(name);
        Poco::Channel::Ptr channel = logger.getChannel();
        if (!channel || dynamic_cast<EscapingChannel*>(channel.get()))
            continue;
        Poco::Channel::Ptr& front = escaping[channel.get()];
        if (!front)
            front = new EscapingChannel(channel);
        logger.setChannel(front);
    }
}

Poco::Util::Subsystem* LoggingInitializer::EscapingSubsystem() { return new EscapingLoggingSubsystem; }

bool LoggingInitializer::CreateDirectories(const std::string& logFilePath)
{
    Poco::Path path(logFilePath);
    if (logFilePath.empty() || !path.isAbsolute()) {
        std::cerr << "Expecting an absolute path - aborting" << std::endl;
        return false;
    }
    try {
        Poco::File parent(path.parent());
        parent.createDirectories();
        return parent.exists() && parent.isDirectory();
    } catch (const Poco::Exception& e) {
        std::cerr << "Failed to create logging directory with: " << e.displayText() << std::endl;
        return false;
    }
}

bool LoggingInitializer::ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr configuration)
{
    bool ok = true;
    GuardedFileChannel::Register();
    for (const std::string& name : FileChannels(*configuration)) {
        // A log that cannot be written must not break the program that logs.
        GuardedClasses(configuration)->setString(kChannels + "." + name + ".class", GuardedFileChannel::ClassName);
        const std::string key = kChannels + "." + name + ".path";
        const std::string expanded = Poco::Path::expand(configuration->getString(key, ""));
        configuration->setString(key, expanded);
        ok = CreateDirectories(expanded) && ok;
    }
    return ok;
}

std::string LoggingInitializer::LoggingConfigPathKey(Poco::Util::AbstractConfiguration::Ptr configuration)
{
    const std::vector<std::string> channels = FileChannels(*configuration);
    if (channels.empty())
        return {};
    return kChannels + "." + channels.front() + ".path";
}

bool LoggingInitializer::Setup(const std::string& configFile, const std::string& fallbackLogFile)
{
    if (configFile.empty()) {
        std::cerr << "no config given to initialize logging - aborting" << std::endl;
        return false;
    }
    try {
        Poco::AutoPtr<Poco::Util::LayeredConfiguration> layered(new Poco::Util::LayeredConfiguration);
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(
            new Poco::Util::PropertyFileConfiguration(configFile));
        layered->add(file, 100, true);
        Poco::Util::AbstractConfiguration::Ptr configuration(layered.get(), true);

        bool result = ExpandCreateLoggingPaths(configuration);
        if (!result) {
            const std::string key = LoggingConfigPathKey(configuration);
            if (!key.empty() && !fallbackLogFile.empty()) {
                // The fallback goes into its own layer ahead of the file's, so
                // only the first file channel is redirected.
                Poco::AutoPtr<Poco::Util::MapConfiguration> fallback(new Poco::Util::MapConfiguration);
                fallback->setString(key, fallbackLogFile);
                layered->add(fallback, 0, true);
                result = ExpandCreateLoggingPaths(configuration);
            }
        }
        Poco::Util::LoggingConfigurator().configure(configuration);
        EscapeControlCharacters();
        return result;
    } catch (const Poco::Exception& e) {
        std::cerr << "Failed to read " << configFile << " because of " << e.displayText() << std::endl;
        // Whatever logging there is (a configuration applied in part) escapes all the same.
        EscapeControlCharacters();
        return false;
    }
}

} // namespace Veltra
