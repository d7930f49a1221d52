#include "vlavclientd/AVClientSrv.h"

#include "vlavclientd/ModuleRegistry.h"
#include "vlavclientd/PgmUpdate.h"
#include "vlavclientd/RealTimeProtectionSubSystem.h"
#include "vlavclientd/ReportModule.h"
#include "vlavclientd/ScanPack.h"
#include "vlavclientd/SigUpdate.h"
#include "vlavcommon/CredentialKeyFile.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavquarantine/QuarantineLeftovers.h"
#include "vlavquarantine/QuarantineModes.h"
#include "vlutil/PidFileHandler.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <unistd.h>

namespace {

// Installations of older versions made the quarantine folder root's alone, which leaves
// the GUI's quarantine page empty for the desktop user, and later every information file
// readable by everyone, which shows every user the former path of root's files: the
// folder and its files get the modes the quarantine keeps (each information file root's
// and readable by the quarantined file's former owner alone besides root).
void SetQuarantineModes(Poco::Logger& logger)
{
    const std::string folder = Veltra::SystemPath("/private/var/veltra/qpath");
    const int changed = VELTRA::QuarantineModes::Apply(folder);
    if (changed > 0)
        logger.information(
            Poco::format("quarantine %s: modes or readers of %d folders and files set", folder, changed));
    else if (changed < 0)
        logger.warning(Poco::format("quarantine %s: modes not checked: %s", folder, std::string(std::strerror(errno))));
}

} // namespace

AVClientSrv::AVClientSrv()
{
    // Logging escapes control characters from the moment the framework has configured it.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
}

AVClientSrv::~AVClientSrv() = default;

void AVClientSrv::initialize(Poco::Util::Application& self)
{
    try {
        startUp(self);
    } catch (const Poco::Exception& e) {
        m_failure.reset(e.clone());
        throw;
    }
}

void AVClientSrv::startUp(Poco::Util::Application& self)
{
    Poco::Logger& logger = Poco::Logger::get("AVClient.AVClientSrv");
    const std::string properties = Veltra::SystemPath("/etc/veltra/avclient.properties");
    bool exists = false;
    try {
        exists = Poco::File(properties).exists();
    } catch (const Poco::Exception&) {
    }
    if (exists) {
        try {
            loadConfiguration(properties, -100);
        } catch (const Poco::Exception& e) {
            logger.error(Poco::format("Failed to load initialization file: %s, with exception: %s", properties,
                                      e.displayText()));
        }
    }
    try {
        loadConfiguration(0);
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("Failed to load default initialization file with exception: %s", e.displayText()));
    }
    if (!Veltra::LoggingInitializer::ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr(&config(), true)))
        std::cerr << "Failed to initialize logging paths!" << std::endl;

    Poco::Util::ServerApplication::initialize(self);

    // Before any module takes a request: the key of every credential and quarantine
    // entry, and the quarantine rid of the files a run that was killed left half written.
    VELTRA::CredentialKeyFile::Load(logger);
    VELTRA::QuarantineLeftovers::Remove(Veltra::SystemPath("/private/var/veltra/qpath/"), logger);

    // Run as root, the daemon names itself in its pid file from before its command socket
    // opens until it has ended: the command-line client learns from it that the daemon
    // runs (Poco's daemon mode has forked by now, so the pid is the daemon's).
    if (::getuid() == 0)
        m_pidFile = std::make_unique<PidFileHandler>(Veltra::ProgramInfo::VlavclientdPidPath().toString().c_str());

    auto& registry = module_registry::get();
    registry.add(&module_factory<ReportModule>);
    registry.add(&module_factory<PgmUpdate>);
    registry.add(&module_factory<ScanPack>);
    registry.add(&module_factory<SigUpdate>);
    registry.add(&module_factory<VELTRA::RealTimeProtection::SubSystem>);

    m_host = std::make_unique<AVHost>();
    m_host->InitModules();
    if (::getuid() == 0)
        SetQuarantineModes(logger);
}

void AVClientSrv::uninitialize()
{
    if (m_host)
        m_host->stop();
    Poco::Util::ServerApplication::uninitialize();
}

int AVClientSrv::main(const std::vector<std::string>&)
{
    // Only root runs the daemon; for anyone else the modules were initialised and are
    // stopped again by uninitialize.
    if (::getuid() != 0)
        return 0;
    try {
        m_host->start();
        waitForTerminationRequest();
    } catch (const Poco::Exception& e) {
        m_failure.reset(e.clone());
        throw;
    }
    return 0;
}
