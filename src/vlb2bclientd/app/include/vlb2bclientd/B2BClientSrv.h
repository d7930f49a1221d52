#pragma once
// The management agent application: loads its configuration ("/etc/veltra/b2bclient.ini",
// then the framework's default), prepares logging, registers the agent's modules, lets
// the host create and initialise them, waits for the termination request and stops them.
// It runs only as root: for anyone else it exits with 77 before any module exists.
#include "vlb2bclientd/B2BHost.h"

#include "clientmodule/ModuleRegistry.h"
#include "vlutil/PidFileHandler.h"

#include <Poco/Exception.h>
#include <Poco/Util/ServerApplication.h>

#include <memory>
#include <string>
#include <vector>

namespace B2B {

// The agent's modules in their order of creation, initialisation and stopping.
void RegisterModules(module_registry& registry);

class B2BClientSrv : public Poco::Util::ServerApplication {
public:
    static constexpr int ExitNotRoot = 77;

    B2BClientSrv();
    ~B2BClientSrv() override;

    // The framework exception that ended start-up; null when none did. The process entry
    // turns it into exit code 70.
    const Poco::Exception* failure() const { return m_failure.get(); }

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    int main(const std::vector<std::string>& args) override;

private:
    void startUp(Poco::Util::Application& self);

    // Declared before the host, so the file goes only once the modules have ended.
    std::unique_ptr<PidFileHandler> m_pidFile;
    std::unique_ptr<B2BHost> m_host;
    bool m_root = false;
    bool m_sslInitialised = false;
    std::unique_ptr<Poco::Exception> m_failure;
};

} // namespace B2B
