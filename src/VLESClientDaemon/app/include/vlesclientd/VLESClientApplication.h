#pragma once
// The on-access daemon: a root daemon with four subsystems that talk to each other only
// through notifications on the default notification centre and values in the
// application configuration: scanning (AVScan), the control socket towards the client
// daemon (SocketServer), the settings the client daemon sends (AVSetting) and the
// switching of protection on and off (EndpointSecurityClient).
//
// Configuration: "/etc/veltra/esclientd.ini" below the installation root, then the
// application file "Veltra RTP Service.ini" (the logging settings), which wins where both
// hold a key. Values the daemon sets at run time live in memory only.
//
// Exit codes: 0 after a stop request, 1 when not started as root (nothing is started),
// 70 when the start fails.
#include "vlavcommon/ProgramInfo.h"

#include <Poco/Logger.h>
#include <Poco/Util/ServerApplication.h>

#include <string>
#include <vector>

namespace Veltra {

class VLESClientApplication : public Poco::Util::ServerApplication {
public:
    static constexpr int ExitNotRoot = 1;

    static constexpr const char* ApplicationFileName = "Veltra RTP Service.ini";

    VLESClientApplication();

    // Where the application file is: in the "Config" folder beside the folder of the
    // program `programPath` in the macOS bundle, "/etc/veltra" below the installation root
    // in the Linux layout.
    static std::string ApplicationFilePath(const std::string& programPath, ProgramInfo::Layout layout);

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
