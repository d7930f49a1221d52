#include "vlavcommon/LoggingInitializer.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/LoggingConfigurator.h>
#include <Poco/Util/MapConfiguration.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <iostream>

namespace Veltra {

namespace {

const std::string kChannels = "logging.channels";

// Names of the channels whose class is exactly "FileChannel", in key order.
std::vector<std::string> FileChannels(const Poco::Util::AbstractConfiguration& configuration)
{
    Poco::Util::AbstractConfiguration::Keys names;
    configuration.keys(kChannels, names);
    std::vector<std::string> result;
    for (const std::string& name : names)
        if (configuration.getString(kChannels + "." + name + ".class", "") == "FileChannel")
            result.push_back(name);
    return result;
}

} // namespace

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
    for (const std::string& name : FileChannels(*configuration)) {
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
        return result;
    } catch (const Poco::Exception& e) {
        std::cerr << "Failed to read " << configFile << " because of " << e.displayText() << std::endl;
        return false;
    }
}

} // namespace Veltra
