/*
 * Runs the real scan server as a child process inside a test's root. The constructor prepares the
 * folders and settings, Start launches the program and polls until its socket accepts a
 * connection, and Stop signals it and collects the exit status. The socket and error output paths
 * come from the same root, which is held by reference and must outlive this object.
 */
#include "vlavscantest/ScanServer.h"

#include "DemoRoot.h"
#include "ServerProcess.h"

#include "testing/Eventually.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace ScanTest {

namespace {

constexpr long long StartPatienceSeconds = 30;

void handOver(const std::string& root, uid_t uid)
{
    namespace fs = std::filesystem;
    (void)::chown(root.c_str(), uid, uid);
    // lchown changes a symbolic link itself, so a link pointing out of the root leaves its
    // target's owner alone.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        (void)::lchown(entry.path().c_str(), uid, uid);
}

} // namespace

ScanServer::ScanServer(const VeltraTesting::TempRoot& root, const std::string& settings) : m_root(root)
{
    VeltraDemo::PrepareRoot(root.path(), VeltraDemo::BuiltEngines(),
                            "logging.loggers.root.level = error\n" + settings);
}

ScanServer::~ScanServer()
{
    if (Running())
        Stop();
}

bool ScanServer::Start(uid_t uid)
{
    std::vector<std::string> args;
    std::string program = VLAVSERVER_PROGRAM;
    if (uid != 0) {
        handOver(m_root.path(), uid);
        const std::string id = std::to_string(uid);
        // setpriv replaces itself with the server by exec, so the child's pid and the SIGTERM from
        // Stop belong to the server, not to a wrapper.
        args = {"--reuid=" + id, "--regid=" + id, "--clear-groups", program};
        program = "/usr/bin/setpriv";
    }
    m_process = std::make_unique<ChildProcess>(program, args, m_root("/server.out"), m_root("/server.err"));
    const VeltraTesting::Deadline deadline{std::chrono::seconds(StartPatienceSeconds)};
    while (!deadline.Passed()) {
        VELTRA::Socket probe;
        // The socket file can exist before the server listens, so only a successful connection
        // counts as started.
        if (std::filesystem::exists(SocketPath()) && probe.Connect(SocketPath()) == 0)
            return true;
        // A server that ended early stops the wait at once instead of using up the whole patience.
        if (!m_process->running())
            return false;
        // Waiting for another process to open its socket: nothing to be woken by.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int ScanServer::Stop()
{
    if (!m_process)
        return -1;
    m_process->signal(SIGTERM);
    const int status = m_process->wait();
    // Why a server did not end cleanly (a sanitizer's report at exit, say) is only in its
    // error output, which goes with the test's root.
    if (status != 0)
        std::cout << "the scan server ended with status " << status << "; its error output:\n"
                  << Errors() << std::endl;
    return status;
}

bool ScanServer::Running() const { return m_process && m_process->running(); }

int ScanServer::Pid() const { return m_process ? m_process->pid() : -1; }

std::string ScanServer::SocketPath() const { return m_root("/var/run/veltra/avsock"); }

std::string ScanServer::Errors() const { return ReadFile(m_root("/server.err")); }

} // namespace ScanTest
