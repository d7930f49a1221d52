#include "vlb2bclientd/B2BClientSrv.h"

#include "vlb2bclientd/AVClientConnect.h"
#include "vlb2bclientd/AmavisConfigHandler.h"
#include "vlb2bclientd/HQSConnect.h"
#include "vlb2bclientd/LightAgentConnect.h"
#include "vlb2bclientd/PgmUpdate.h"
#include "vlb2bclientd/RemoteScanServerConnect.h"
#include "vlb2bclientd/ReportModule.h"
#include "vlb2bclientd/SmbModule.h"
#include "vlb2bclientd/SquidModule.h"

#include "b2bconnect/HqsConfigFile.h"

#include "vlavcommon/CredentialKeyFile.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetSSL.h>

#include <iostream>

#include <unistd.h>

namespace B2B {

namespace {
IClientModule* SquidModuleFactory()
{
    return new VELTRA::VLICAP::SquidModule(Veltra::SystemPath(VELTRA::VLICAP::SquidModule::ConfigPath));
}
} // namespace

void RegisterModules(module_registry& registry)
{
    // The remaining agent modules take their places around the connection module as they
    // join: report upload, program update, daemon relay, light agent, then the connection,
    // then the remote scan server, Amavis, Samba and Squid/ICAP.
    registry.add(&module_factory<ReportModule>);
    registry.add(&module_factory<PgmUpdate>);
    registry.add(&module_factory<AVClientConnect>);
    registry.add(&module_factory<LightAgentConnect>);
    registry.add(&module_factory<HQSConnect>);
    registry.add(&module_factory<RemoteScanServerConnect>);
    registry.add(&module_factory<VELTRA::AmavisConfigHandler>);
    registry.add(&module_factory<VELTRA::SmbModule>);
    registry.add(&SquidModuleFactory);
}

B2BClientSrv::B2BClientSrv()
{
    // Logging escapes control characters from the moment the framework has configured it.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
}

B2BClientSrv::~B2BClientSrv() = default;

void B2BClientSrv::initialize(Poco::Util::Application& self)
{
    try {
        startUp(self);
    } catch (const Poco::Exception& e) {
        // The modules initialised before the failure are running: end them first.
        if (m_host)
            m_host->stop();
        m_failure.reset(e.clone());
        throw;
    }
}

void B2BClientSrv::startUp(Poco::Util::Application& self)
{
    Poco::Logger& logger = Poco::Logger::get("");
    const std::string ini = Veltra::SystemPath("/etc/veltra/b2bclient.ini");
    bool exists = false;
    try {
        exists = Poco::File(ini).exists();
    } catch (const Poco::Exception&) {
    }
    if (exists) {
        try {
            // Read whole first: the framework's own loader never ends on a stream that fails
            // (a folder at the path, say).
            if (auto file = VELTRA::HqsConfigFile::Read(ini))
                config().add(file, -100, false);
        } catch (const Poco::Exception& e) {
            logger.error(
                Poco::format("Failed to load initialization file: %s, with exception: %s", ini, e.displayText()));
        }
    }
    try {
        loadConfiguration(0);
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("Failed to load default initialization file with exception: %s", e.displayText()));
    }
    Poco::Net::initializeSSL();
    m_sslInitialised = true;
    if (!Veltra::LoggingInitializer::ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr(&config(), true)))
        std::cerr << "Failed to initialize logging paths!" << std::endl;

    Poco::Util::ServerApplication::initialize(self);

    // Nothing of the agent starts unless it runs as root: not the settings groups (which
    // create the connection file), not a module thread.
    m_root = ::getuid() == 0;
    if (!m_root) {
        Poco::Logger::get("").error("vlb2bclientd runs as root only; nothing started");
        return;
    }
    // The key of the credentials it stores for the daemon.
    VELTRA::CredentialKeyFile::Load(logger);
    // The client daemon's minute pass learns from it that the agent runs ("B2BClientRunning"
    // of its status); Poco's daemon mode has forked by now, so the pid is the agent's.
    m_pidFile = std::make_unique<PidFileHandler>(Veltra::ProgramInfo::Vlb2bclientdPidPath().toString().c_str());
    RegisterModules(module_registry::get());
    m_host = std::make_unique<B2BHost>();
    m_host->InitModules();
}

void B2BClientSrv::uninitialize()
{
    if (m_host)
        m_host->stop();
    Poco::Util::ServerApplication::uninitialize();
    if (m_sslInitialised)
        Poco::Net::uninitializeSSL();
}

int B2BClientSrv::main(const std::vector<std::string>&)
{
    if (!m_root)
        return ExitNotRoot;
    m_host->start();
    waitForTerminationRequest();
    return 0;
}

} // namespace B2B
