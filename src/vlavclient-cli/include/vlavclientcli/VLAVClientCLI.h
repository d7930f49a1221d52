#pragma once
// vlavclient-cli: the command-line client of the client daemon and of the scan server.
// One run reads its options, runs exactly one command (or an on-demand scan of one path),
// prints the outcome and ends with a sysexits-style code:
//   0 done, 64 usage error, 66 a scan whose path named nothing that could be scanned (it
//   does not exist or cannot be opened), 69 a daemon not running or not answering, 70 a
//   reply that does not decode or a command the daemon did not carry out, 77 no
//   permission, 78 the command line failed in the framework's processing.
//
// Commands that fail end the run at once with their code: they throw Exit, which
// RunClientCli turns into the program's exit code (standard output flushed first), so the
// whole program also runs inside a test process.
#include "vlavclientintf/SettingValueEnums.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/MapConfiguration.h>
#include <Poco/Util/OptionSet.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace VELTRA {

class ScanProfileSetting;
class RepeatedSetting;

class VLAVClientCLI : public Poco::Util::Application {
public:
    static constexpr int ExitUsage = 64;
    static constexpr int ExitNoInput = 66;
    static constexpr int ExitUnavailable = 69;
    static constexpr int ExitSoftware = 70;
    static constexpr int ExitNoPermission = 77;
    static constexpr int ExitConfig = 78;

    // Ends the run with `code` (thrown by a command, caught by RunClientCli).
    struct Exit {
        int code;
    };

    VLAVClientCLI(std::ostream& out, std::ostream& err);

    // The commands that talk to the client daemon.
    void Monitor(const std::string& action);
    void SoftwareStatus();
    void ProfileDump(const std::string& type);
    void ChangeLogLevel(const std::string& level);
    void HQSConnection();
    void Version();
    void SigUpdate();
    void CollectSoftwareAndSystemInfo();
    // The on-demand scan of one path (empty: the whole system).
    void VlAVServerCall(const std::string& path);
    // The report commands.
    void LastScan();
    void LastUpdate();
    void DisplayHelp();
    void displayHelpHint();

    // The outcome of the per-engine update status list: the latest last-successful-update
    // time of all engines and the first non-zero state in element order.
    struct UpdateSummary {
        std::string date;
        int state = 0;
    };
    static UpdateSummary SummariseUpdateStatus(RepeatedSetting& list);
    // The text of an update state; empty for a state without one.
    static std::string UpdateStateText(int state);
    // Whether a user other than root may start a signature update, from the daemon's
    // answers to GETHQSCONFIG and GETCONFIG (Base64 texts; empty when none came).
    static bool UserMayUpdate(const std::string& hqsConfig, const std::string& localConfig);

    // The round trip of the on-demand profile with the daemon: the stored profile with
    // `action` for files and archives, sent back to the daemon.
    std::shared_ptr<ScanProfileSetting> SendSODConfigToVLavclient(VirusHandlingEnum action);
    // Writes the profile's options into the scan server's profile "SOD".
    void SendSODConfigToScanServer(const std::shared_ptr<ScanProfileSetting>& setting);

protected:
    ~VLAVClientCLI() override;
    void initialize(Poco::Util::Application& self) override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    void handleOption(const std::string& name, const std::string& value) override;
    int main(const std::vector<std::string>& args) override;

private:
    [[noreturn]] void exitWith(int code);
    void usageError(const std::string& message);
    // Daemon running check with the daemon's pid file and executable.
    static bool DaemonRunning();
    static bool ScanServerRunning();

    std::ostream& m_out;
    std::ostream& m_err;
    Poco::AutoPtr<Poco::Util::MapConfiguration> m_options;
    Poco::Logger& m_logger;
};

// The program: command-line processing, one command, the exit code. `args` begins with
// the command name; output goes to `out` and `err`.
int RunClientCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace VELTRA
