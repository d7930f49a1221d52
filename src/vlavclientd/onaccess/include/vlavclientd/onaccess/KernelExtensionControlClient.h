#pragma once
// The client of the file-system kernel extension (macOS before 10.15) over its
// kernel-control socket: commands go out as socket options, detection records and the
// extension's shutdown come in on the socket, and a missing extension is loaded with
// "kextload". The socket operations go through IKernelControl, so tests drive the client
// against a fake extension.
#include "kernctl/KernelControl.h"
#include "vlavclientd/onaccess/ControlInterface.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace VELTRA::RealTimeProtection::KernelExtension {

class ControlClient : public ControlInterface {
public:
    static const char* const ControlName;   // "xx.lunefold.driver.tsvane"
    static const char* const ExtensionPath; // "/Library/Extensions/Tessvane4.kext"
    static constexpr int OptionLevel = 2;   // SYSPROTO_CONTROL
    enum Option : int {
        ADD_EXCLUDE_DIR = 1,
        REMOVE_ALL_EXCLUDE_DIRS = 3,
        DISABLE_SCANNING = 4,
        ENABLE_SCANNING = 5,
        ADD_EXCLUDED_PID = 9,
        REMOVE_ALL_EXCLUDED_PIDS = 10,
        ENABLE_STATE = 11,
    };
    enum Command : std::uint32_t { VIRUS_INFO_RECORD = 6, EXTENSION_EXITING = 7, INVALID_COMMAND = 127 };
    static constexpr std::size_t MaxExcludePathBytes = 1023;
    static constexpr std::size_t MaxVirusInfoBytes = 2048;

    explicit ControlClient(std::shared_ptr<IKernelControl> control = PlatformKernelControl());
    ~ControlClient() override;
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    void Connect() override;
    void Disconnect() override;
    int ReceiveMessage(VirusInfo& info, int timeoutSeconds) override;
    void SetExcludeDirs(const std::set<std::string>& paths) override;
    void ExcludePid(int pid) override;
    void ClearExcludePids() override;
    void EnableOnAccessScanning() override;
    void DisableOnAccessScanning() override;
    // SOA_STATUS_NOT_PERMITTED when the extension is not running, else its enable state.
    ScanOnAccessStatus Status() override;
    // The extension keeps no cache of its own: nothing to do.
    void ClearCache() override;
    // "kextstat | grep tsvane"; when that finds nothing, "kextload" of the extension.
    bool IsRtpRunning() override;

    // The fields of a record text, separated by `separator`; empty pieces are dropped.
    static std::vector<std::string> StringTokenizer(const std::string& text, const std::string& separator);
    // Three fields: user id (-1 when no number), file path, scan-server report; otherwise
    // ReceiveFailedException.
    void ParseVirusInfo(const std::string& text, VirusInfo& info);

private:
    void ClearExcludeDirs();
    void AddExcludeDir(const std::string& path);
    // The log line and the failure text of an option, given the system's error text.
    using Describe = std::function<std::string(const std::string&)>;
    void SetOption(int option, const void* value, std::uint32_t length, const Describe& logLine,
                   const Describe& failure);
    int ReadFromSocket(int fd, VirusInfo& info);
    std::uint32_t ReadCommand(int fd);
    std::int32_t ReadVirusInfoLength(int fd);
    std::string ReadVirusInfo(int fd);

    std::shared_ptr<IKernelControl> m_control;
    std::atomic<int> m_descriptor{0}; // 0: none held
    std::atomic<bool> m_connected{false};
    Poco::FastMutex m_lock;        // connection changes and options
    Poco::FastMutex m_receiveLock; // a receive in progress; Disconnect waits for it
    Poco::Logger& m_logger;
};

} // namespace VELTRA::RealTimeProtection::KernelExtension
