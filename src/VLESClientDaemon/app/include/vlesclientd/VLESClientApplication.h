#pragma once
// The on-access daemon: a root daemon with four subsystems that talk to each other only
// through notifications on the default notification centre and values in the
// application configuration: scanning (AVScan), the control socket towards the client
// daemon (SocketServer), the settings the client daemon sends (AVSetting) and the
// switching of protection on and off (EndpointSecurityClient).
//
// Configuration: "/etc/veltra/esclientd.ini" below the installation root, then the
// application file "Config/Veltra RTP Service.ini" beside the program's folder, which
// wins where both hold a key. Values the daemon sets at run time live in memory only.
//
// Exit codes: 0 after a stop request, 1 when not started as root (nothing is started),
// 70 when the start fails.
#include <Poco/Logger.h>
#include <Poco/Util/ServerApplication.h>

#include <string>
#include <vector>

namespace Veltra {

class VLESClientApplication : public Poco::Util::ServerApplication {
public:
    static constexpr int ExitNotRoot = 1;

    VLESClientApplication();

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    int main(const std::vector<std::string>& args) override;

private:
    // Stops the subsystems a failed start left running.
    void StopSubsystems();

    Poco::Logger& m_logger;
    // Set when the start failed: main() ends at once with it. (The framework would turn an
    // exception from the start into exit code 78.)
    int m_startFailure = 0;
};

// The process entry: runs the daemon with the command line and returns the exit code.
int RunVLESClientDaemon(int argc, char** argv);

} // namespace Veltra
