#pragma once
// vlavclientc: sends one request to the scan server over its local socket and prints
// the outcome. A path or path pattern is expanded and walked here, one scan request
// per file; a scan-server request line is either scanned the same way ("scan",
// "scanpath"), sent as the boot-sector scan ("scanboot") or forwarded as typed.
//
// Exit codes: 0 done (whatever the scan results), 64 usage error, 66 nothing the path or
// pattern names exists (each missing entry gets a line "cannot scan PATH: ERROR" on
// standard error and counts as an error), 69 the scan server could not be reached or left
// a file without a reply, 70 an internal failure (a folder that cannot be read among
// them), 78 a bad option.
#include <Poco/Logger.h>
#include <Poco/Timespan.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/OptionSet.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace VELTRA {

class ScanClientApplication : public Poco::Util::Application {
public:
    enum ScanType { Scan = 0, ScanPath = 1 };

    // Exit statuses besides the framework's own (64 usage, 70 software, 78 config).
    static constexpr int ExitNoInput = 66;
    static constexpr int ExitUnavailable = 69;

    static const std::string _s_sVersion;
    static const std::string _s_sOptSummary; // "summary"
    static const std::string _s_sOptVerbose; // "verbose"
    static const std::string _s_sOptXml;     // "xml"

    static const std::string NoReplyText;

    // `out` and `err` take what the program prints; `connectFailurePause` is the pause
    // after a failed connection to the scan server.
    ScanClientApplication(std::ostream& out, std::ostream& err, Poco::Timespan connectFailurePause);

    int scan(std::string pattern, std::string profile, ScanType type);
    int scanboot();
    int createSummary(std::string duration);
    void CreateXML(std::string path, std::string resultLine);

    std::uint64_t filesScanned() const { return m_filesScanned; }
    std::uint64_t virusesFound() const { return m_virusesFound; }
    std::uint64_t errors() const { return m_errors; }

protected:
    ~ScanClientApplication() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    void handleOption(const std::string& name, const std::string& value) override;
    int main(const std::vector<std::string>& args) override;

private:
    // Outcome of one request for one file.
    enum class FileOutcome { Answered, NoReply };

    int forward(const std::string& request);
    FileOutcome scanSingleFile(const std::string& path, const std::string& profile, ScanType type);
    void walkFolder(const std::string& folder, const std::string& profile, ScanType type);
    void classify(const std::string& path, const std::string& resultLine, int state);
    std::string socketPath() const;
    std::string banner() const;

    std::ostream& m_out;
    std::ostream& m_err;
    Poco::Timespan m_connectFailurePause;
    std::uint64_t m_filesScanned = 0;
    std::uint64_t m_virusesFound = 0;
    std::uint64_t m_errors = 0;
    std::uint64_t m_unanswered = 0;
    // Entries of the current scan, and those of them that were not there.
    std::size_t m_entries = 0;
    std::size_t m_missing = 0;
    Poco::Logger& m_logger;
    bool m_verbose = true;
    bool m_summary = false;
    bool m_xml = false;
};

// The program: option processing, one request, the exit code. `args` begins with the
// command name.
int RunScanClient(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  Poco::Timespan connectFailurePause = Poco::Timespan(1, 0));

} // namespace VELTRA
