/*
 * Runs the on-access daemon as a child process below a temporary root and plays the peer on its
 * control socket. EsDaemon writes the configuration file when constructed, so its settings are
 * fixed before Start launches the program and waits for the socket file; Stop signals the process
 * and follows both its log and its exit. ControlClient receives through Read, which passes frames
 * to Keep; Keep fills the reports, statuses and shutdown flag that the WaitFor methods test.
 * InstallRootOnTmpfs has to run before the TempRoot is made, because it works through TMPDIR.
 */
#include "vlesclientdtest/OnAccess.h"

#include "ServerProcess.h"

#include "testing/Eventually.h"

#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"
#include "vlesprotocol/SocketWrapper.h"

#include <Poco/Net/SocketAddress.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace OnAccessTest {

namespace Protocol = VELTRA::CommunicationProtocol;
namespace RTP = VELTRA::CommunicationProtocol::RealTimeProtection;

namespace {

// Each wait that uses this has its own budget: Start followed by a ControlClient may take up to 40
// s before both have given up.
constexpr auto StartPatience = 20s;
// The daemon logs this once everything it ran has ended; only its process's exit follows.
const std::string StoppedMarker = "The on-access daemon has stopped.";

} // namespace

// The user is checked first, so fanotify is probed only as root.
std::string WhyOnAccessCannotRun()
{
    if (::geteuid() != 0)
        return "the on-access daemon runs as root";
    return VeltraTesting::FanotifyPermissionEventsUnavailable();
}

void InstallRootOnTmpfs(const std::string& folder, int sizeMb)
{
    // The defaults give "size=64m,mode=0755".
    const std::string options = "size=" + std::to_string(sizeMb) + "m,mode=0755";
    // MS_REMOUNT changes the options of the mount already at the folder, so source and type can
    // stay null and its files are kept. A failure throws before TMPDIR is changed.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, options.c_str()) != 0)
        throw std::runtime_error("cannot resize the private tmpfs");
    ::setenv("TMPDIR", folder.c_str(), 1);
}

std::string DaemonProgram()
{
    return VLESCLIENTDAEMON_PROGRAM;
}

std::string ScanServerProgram()
{
    return VLAVSERVER_PROGRAM;
}

std::string ClientDaemonProgram()
{
    return VLAVCLIENTD_PROGRAM;
}

// Errno values are positive, so -1 for a missing result cannot be mistaken for an error of the
// open. The 10 s leave room beyond the 3000 ms that DaemonSettings has as its default timeout.
int OpenAs(VeltraTesting::OpenerProcess& opener, const std::string& path)
{
    opener.Open(path);
    return opener.Result(10s).value_or(-1);
}

// Tries real connections, because a socket file exists from bind on but refuses connections until
// its owner listens. The probe closes on return, so the server sees one connection that ends
// without sending anything.
bool WaitUntilAccepting(const std::string& socket)
{
    const VeltraTesting::Deadline deadline(StartPatience);
    while (!deadline.Passed()) {
        try {
            Poco::Net::StreamSocket probe;
            probe.connect(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, socket));
            return true;
        } catch (const Poco::Exception&) {
        }
        // Waiting for another process to open its socket: nothing to be woken by.
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::string WriteFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is handed back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

// The child opens, writes and closes the file and tells the outcome through its exit status alone.
// The parent waits for it, so the file is complete when the path is returned.
std::string WriteFileInChild(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure too; the descriptor is closed in either case before
        // the exit code is chosen.
        const bool written =
            fd >= 0 && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::_exit(fd >= 0 && ::close(fd) == 0 && written ? 0 : 1);
    }
    int status = 0;
    // The test for a failed fork must come first: waitpid with -1 would wait for any child, the
    // daemon's process included.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("cannot write " + path + " in a child process");
    return path;
}

// ----- the daemon ---------------------------------------------------------------------

EsDaemon::EsDaemon(const VeltraTesting::TempRoot& root, DaemonSettings settings)
    : m_root(root), m_settings(std::move(settings))
{
    // Like "/", the root may be entered by everybody (openers of other users in the tests).
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    // The extra lines open the file. A section header among them would draw every key added below
    // into that section.
    std::string ini = m_settings.extraLines;
    // A value in the file would mask the switch the client daemon sends.
    if (m_settings.userEnabled)
        ini += "UserEnabled = true\n";
    // Left out when empty, so that the daemon falls back to its own default.
    if (!m_settings.scanServerSocket.empty())
        ini += "AVScan.ScanServerSocketPath = " + m_settings.scanServerSocket + "\n";
    ini += "EndpointEvent.TimeoutMilliSeconds = " + std::to_string(m_settings.timeoutMilliseconds) + "\n";
    ini += "logging.loggers.root.channel = file\n"
           "logging.loggers.root.level = information\n"
           "logging.channels.file.class = FileChannel\n"
           // Time and thread, so that a failed test's log shows what waited and how long.
           "logging.channels.file.formatter = timed\n"
           "logging.formatters.timed.class = PatternFormatter\n"
           "logging.formatters.timed.pattern = %H:%M:%S.%i [%I] %t\n"
           "logging.channels.file.path = " +
           root(m_settings.logFile) + "\n";
    // Numbers start at 1: the default settings give "Fanotify.ProtectedPaths.1 = /data". The paths
    // go in as seen from below the root, unlike the log path above, which root() has already
    // expanded.
    unsigned n = 0;
    for (const auto& path : m_settings.protectedPaths)
        ini += "Fanotify.ProtectedPaths." + std::to_string(++n) + " = " + path + "\n";
    n = 0;
    for (const auto& program : m_settings.mutedExecutables)
        ini += "Fanotify.MutedExecutables." + std::to_string(++n) + " = " + program + "\n";
    // Carries on the count of the loop: number 1 when no other program is muted, 3 after two of
    // them. Restarting the count would repeat a key.
    ini += "Fanotify.MutedExecutables." + std::to_string(++n) + " = " + ScanServerProgram() + "\n";
    root.writeFile("/etc/veltra/esclientd.ini", ini);
}

// Defined here because the header only declares ChildProcess, and unique_ptr needs the complete
// type to delete it.
EsDaemon::~EsDaemon() = default;

// Removes the socket file of an earlier run first; a leftover would end the wait at once, before
// the new process had bound its own. On a timeout the process stays in m_process, so Stop can
// still be called.
bool EsDaemon::Start(const std::string& program)
{
    ::unlink(ControlSocket().c_str());
    m_process = std::make_unique<ChildProcess>(program.empty() ? DaemonProgram() : program,
                                               std::vector<std::string>{}, m_root("/es.out"), m_root("/es.err"));
    const VeltraTesting::Deadline deadline(StartPatience);
    while (!deadline.Passed()) {
        // The file shows only that the socket is bound, not that it accepts yet; ControlClient
        // therefore retries its connection.
        if (std::filesystem::exists(ControlSocket()))
            return true;
        // A daemon that has already ended cannot bring up the socket, so the rest of the 20 s is
        // not waited out.
        if (!m_process->running())
            return false;
        // Waiting for another process to bind its socket: nothing to be woken by.
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Polls for the end of the process and, until it is found, for the marker in the log. With the
// marker seen after 300 ms and the exit after 10 s, StopTook is 300 ms and ExitTook 10000 ms, each
// as exact as the 5 ms between two looks allows.
int EsDaemon::Stop()
{
    if (!m_process)
        return -1;
    // Only what the log gains after the signal is looked at for the marker.
    const std::size_t logged = Log().size();
    const auto signalled = std::chrono::steady_clock::now();
    const auto took = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    };
    bool stopped = false;
    m_process->signal(SIGTERM);
    // A plain build gets 5 + 0 = 5 s, a sanitizer build 5 + 25 = 30 s.
    const VeltraTesting::Deadline deadline(StopPatience + ExitCheckPatience);
    int status = -1;
    // A zero timespan makes this a look instead of a wait; -1 is read as "still running" and is
    // also what remains after the deadline.
    while ((status = m_process->wait(Poco::Timespan(0, 0))) == -1 && !deadline.Passed()) {
        if (!stopped && Log().find(StoppedMarker, logged) != std::string::npos) {
            stopped = true;
            m_stopTook = took();
        }
        // Waiting for another process to end: nothing to be woken by.
        std::this_thread::sleep_for(5ms);
    }
    m_exitTook = took();
    // Ended before a look found the marker (or never logged it): the whole wait counts.
    if (!stopped)
        m_stopTook = m_exitTook;
    // A daemon that does not end cleanly (a sanitizer's report at exit, say) tells why only
    // in its error output, which goes with the test's root.
    if (status != 0)
        std::cout << "the on-access daemon ended with status " << status << "; its error output:\n"
                  << Errors() << "\nits log:\n"
                  << Log() << std::endl;
    return status;
}

// Before Start this is -1, which kill(2) takes as every process it may signal, so check it before
// passing it on.
pid_t EsDaemon::Pid() const
{
    return m_process ? m_process->pid() : -1;
}

bool EsDaemon::Running() const
{
    return m_process && m_process->running();
}

std::string EsDaemon::ControlSocket() const
{
    return m_root("/var/run/veltra/vlesclientsock");
}

std::string EsDaemon::Log() const
{
    return ReadFile(m_root(m_settings.logFile));
}

std::string EsDaemon::Errors() const
{
    return ReadFile(m_root("/es.err"));
}

// ----- the control client ---------------------------------------------------------------

ControlClient::ControlClient(const std::string& path)
{
    // Running out of time does not throw; the client is then left with Connected() false.
    const VeltraTesting::Deadline deadline(StartPatience);
    while (!deadline.Passed()) {
        try {
            m_socket.connect(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, path));
            m_connected = true;
            return;
        } catch (const Poco::Exception&) {
            // A fresh socket for each attempt, so that no state of the failed connect carries
            // over.
            m_socket = Poco::Net::StreamSocket();
        }
        // The daemon binds its socket a moment after the file appears.
        std::this_thread::sleep_for(5ms);
    }
}

// Frames of an unknown type or with a body that does not decode are dropped here, though Read
// still returns them to its caller.
void ControlClient::Keep(const Protocol::MessageFrame& frame)
{
    auto message = Protocol::MessageFactory::CreateMessage(static_cast<Protocol::Message::MessageType>(frame.type));
    if (!message || !message->Deserialize(frame.body))
        return;
    if (auto status = std::dynamic_pointer_cast<RTP::CurrentStatus>(message))
        statuses.push_back(static_cast<unsigned>(status->Status()));
    else if (auto report = std::dynamic_pointer_cast<RTP::ReportMessage>(message))
        reports.push_back({report->FileName(), report->ReportResponse(), report->UserID()});
    else if (std::dynamic_pointer_cast<RTP::ServiceShutdownMessage>(message))
        m_shutdown = true;
}

std::optional<Protocol::MessageFrame> ControlClient::Read(std::chrono::milliseconds timeout)
{
    if (!m_connected)
        return std::nullopt;
    try {
        // Poco::Timespan counts microseconds: the default 10 s arrives as 10000 ms and becomes
        // 10000000.
        if (!m_socket.poll(Poco::Timespan(timeout.count() * 1000), Poco::Net::Socket::SELECT_READ))
            return std::nullopt;
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
    std::unique_ptr<Protocol::MessageFrame> frame = Protocol::SocketWrapper::Read(m_socket);
    // No frame from a readable socket is taken as the end of the connection. Clearing m_connected
    // lets the WaitFor methods tell this from a mere timeout, as Read returns nothing for both.
    if (!frame) {
        m_connected = false;
        return std::nullopt;
    }
    Keep(*frame);
    return *frame;
}

bool ControlClient::WaitForStatus(unsigned status, std::chrono::milliseconds timeout)
{
    const VeltraTesting::Deadline deadline(timeout);
    while (!deadline.Passed()) {
        // Only a status read by this call counts: one already in the list does not satisfy the
        // wait, even if it has the wanted value.
        const size_t before = statuses.size();
        if (!Read(timeout) && !m_connected)
            return false;
        if (statuses.size() > before && statuses.back() == status)
            return true;
    }
    return false;
}

// The count covers reports kept since the client was made: with 2 kept, waiting for 3 needs one
// more, and waiting for 2 returns without reading.
bool ControlClient::WaitForReports(size_t count, std::chrono::milliseconds timeout)
{
    const VeltraTesting::Deadline deadline(timeout);
    while (reports.size() < count && !deadline.Passed())
        if (!Read(timeout) && !m_connected)
            return false;
    return reports.size() >= count;
}

// Reads on after the shutdown frame until the connection ends, since both are required; an end
// without the frame gives false.
bool ControlClient::WaitForShutdown(std::chrono::milliseconds timeout)
{
    const VeltraTesting::Deadline deadline(timeout);
    while (m_connected && !deadline.Passed())
        Read(timeout);
    return m_shutdown && !m_connected;
}

bool ControlClient::SendMessage(Protocol::Message& message)
{
    Protocol::MessageFrame frame;
    frame.type = static_cast<int32_t>(message.Type());
    frame.body = message.Serialize();
    // The length is that of the serialized body alone, so the body has to be filled first.
    frame.length = static_cast<int32_t>(frame.body.size());
    return Protocol::SocketWrapper::Send(m_socket, frame);
}

bool ControlClient::SendEnabled(bool enabled)
{
    RTP::ChangeStatus message;
    message.Enabled(enabled);
    return SendMessage(message);
}

bool ControlClient::SendExcludePaths(const std::set<std::string>& paths)
{
    RTP::ExcludePathMessage message;
    message.ExcludePaths(paths);
    return SendMessage(message);
}

bool ControlClient::SendClearCache()
{
    RTP::ClearCacheMessage message;
    return SendMessage(message);
}

// Goes past MessageFrame and SocketWrapper, so type and length bytes can be anything. A partial
// send or a socket error gives false.
bool ControlClient::SendRaw(const std::string& bytes)
{
    try {
        return m_socket.sendBytes(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace OnAccessTest
