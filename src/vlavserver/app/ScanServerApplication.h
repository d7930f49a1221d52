#pragma once
// The program vlavserver: loads its configuration, sets up logging and the scan cache,
// starts the scan engines and then either serves requests on its local socket until
// it is asked to stop (daemon mode), or scans one file or folder given with "--scan"
// inside the process, prints the results and ends (one-shot mode).
#include "SocketQueue.h"

#include "vlavserver/TaskFailedExitObserver.h"

#include <Poco/Logger.h>
#include <Poco/TaskManager.h>
#include <Poco/Util/OptionSet.h>
#include <Poco/Util/ServerApplication.h>

#include <memory>
#include <string>
#include <vector>

namespace VELTRA {

class ScanServerApplication : public Poco::Util::ServerApplication {
public:
    // Time-out of single reads and sends on an accepted connection, in milliseconds
    // (default UnixSocketServer::ConnectionTimeoutMilliseconds).
    static const std::string ConnectionTimeoutKey; // "Server.ConnectionTimeoutMs"
    // Time a local client has to send its whole request, in milliseconds (default
    // UnixSocketServer::RequestDeadlineMilliseconds).
    static const std::string RequestDeadlineKey; // "Server.RequestDeadlineMs"
    // Workers and waiting connections one peer other than root may hold (default: half of
    // "Server.MaxThreads" and of "Server.MaxAcceptQueueSize", at least 1).
    static const std::string MaxThreadsPerUserKey; // "Server.MaxThreadsPerUser"
    static const std::string MaxQueuedPerUserKey;  // "Server.MaxQueuedPerUser"
    // The profile a one-shot scan uses.
    static const std::string OnDemandProfile; // "SOD"

    ScanServerApplication();

protected:
    ~ScanServerApplication() override;
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& args) override;

    virtual bool StartEngines();
    // One-shot mode; the exit code.
    virtual int StartOnDemandScan(const std::string& path);
    virtual std::string ScanWithFakeSocket(const std::string& path);

private:
    void handleScanOption(const std::string& name, const std::string& value);
    void StartDaemonServer();

    Poco::TaskManager m_taskManager;
    std::string m_scanPath;
    Poco::Logger& m_logger;
    std::shared_ptr<SocketQueue> m_socketQueue;
    TaskFailedExitObserver m_exitObserver;
};

// The process entry: runs the application on the command line and returns the exit code.
int RunScanServer(int argc, char** argv);

} // namespace VELTRA
