#include "vlesclientd/VLESClientApplication.h"

#include "vlesclientd/AVScan/Subsystem.h"
#include "vlesclientd/AVSetting/Subsystem.h"
#include "vlesclientd/EndpointSecurityClient/Subsystem.h"
#include "vlesclientd/SocketServer/Subsystem.h"

#include "endpointsecurity/FanotifyPort.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlutil/SystemPath.h"
#include "vlutil/TerminationSignals.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace Veltra {

VLESClientApplication::VLESClientApplication() : m_logger(Poco::Logger::get("VLESClientApplication"))
{
    // Logging escapes control characters from the moment the framework has configured it,
    // before any of the daemon's own subsystems starts.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
    addSubsystem(new AVScan::Subsystem);
    addSubsystem(new SocketServer::Subsystem);
    addSubsystem(new AVSetting::Subsystem);
    addSubsystem(new EndpointSecurityClient::Subsystem);
}

void VLESClientApplication::initialize(Poco::Util::Application& self)
{
    if (::getuid() != 0) {
        m_logger.error("Daemon has to be run as root.");
        m_startFailure = ExitNotRoot;
        return;
    }
    const std::string systemFile = Veltra::SystemPath("/etc/veltra/esclientd.ini");
    try {
        if (Poco::File(systemFile).exists())
            loadConfiguration(systemFile, -100);
    } catch (const Poco::Exception& e) {
        m_logger.error("Could not load configuration file %s because of exception %s", systemFile, e.displayText());
    }
    const std::string applicationFile =
        ApplicationFilePath(config().getString("application.path", ""), ProgramInfo::CurrentLayout());
    try {
        loadConfiguration(applicationFile, -100);
    } catch (const Poco::Exception& e) {
        m_logger.error("Could not load configuration file \"%s\" - exception thrown: %s", applicationFile,
                       e.displayText());
    }
    if (!Veltra::LoggingInitializer::ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr(&config(), true)))
        std::cerr << "Failed to initialize logging paths!" << std::endl;
    // The platform's file events, as the configuration describes them (on Linux: which
    // folders fanotify protects).
    VELTRA::ESPort::SetPlatformEndpointSecurityPort(
        std::make_shared<VELTRA::ESPort::FanotifyPort>(VELTRA::ESPort::FanotifySettings::FromConfiguration(config())));
    try {
        Poco::Util::ServerApplication::initialize(self);
    } catch (const Poco::Exception& e) {
        StopSubsystems();
        std::cerr << e.displayText() << std::endl;
        m_startFailure = Poco::Util::Application::EXIT_SOFTWARE;
    } catch (const std::exception& e) {
        StopSubsystems();
        std::cerr << e.what() << std::endl;
        m_startFailure = Poco::Util::Application::EXIT_SOFTWARE;
    }
}

std::string VLESClientApplication::ApplicationFilePath(const std::string& programPath, ProgramInfo::Layout layout)
{
    // The Linux layout keeps programs in /usr/sbin, beside which there is no "Config"
    // folder: the file lives with the other programs' settings.
    if (layout != ProgramInfo::Layout::MacOS)
        return Veltra::SystemPath(std::string("/etc/veltra/") + ApplicationFileName);
    Poco::Path file(programPath);
    file.setFileName("");
    if (file.depth() > 0)
        file.popDirectory();
    file.pushDirectory("Config");
    file.setFileName(ApplicationFileName);
    file.makeAbsolute();
    return file.toString();
}

void VLESClientApplication::StopSubsystems()
{
    // The framework stops subsystems only after a complete start; each stops only if it
    // was started.
    getSubsystem<EndpointSecurityClient::Subsystem>().uninitialize();
    getSubsystem<AVSetting::Subsystem>().uninitialize();
    getSubsystem<SocketServer::Subsystem>().uninitialize();
    getSubsystem<AVScan::Subsystem>().uninitialize();
}

void VLESClientApplication::uninitialize()
{
    Poco::Util::ServerApplication::uninitialize();
}

int VLESClientApplication::main(const std::vector<std::string>&)
{
    if (m_startFailure != 0)
        return m_startFailure;
    waitForTerminationRequest();
    m_logger.information("Stopping on a termination request.");
    return Poco::Util::Application::EXIT_OK;
}

int RunVLESClientDaemon(int argc, char** argv)
{
    // The signals that ask the daemon to stop stay blocked in every thread, so only the
    // main thread's wait takes them.
    Veltra::BlockTerminationSignals();
    // A client daemon that goes away mid-send must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        int code;
        {
            Poco::AutoPtr<VLESClientApplication> app = new VLESClientApplication;
            code = app->run(argc, argv);
        }
        // Everything the daemon ran has ended here; what remains is the process's own exit.
        Poco::Logger::get("VLESClientApplication").information("The on-access daemon has stopped.");
        return code;
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        return Poco::Util::Application::EXIT_SOFTWARE;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return Poco::Util::Application::EXIT_SOFTWARE;
    }
}

} // namespace Veltra
