#pragma once
// CmdScanner: the command-line client's on-demand scan. The shared scan task walks the
// path and asks the scan server; this subclass prints each result (a text line or an XML
// "object" document) and a summary, and tells the client daemon about the job: JOBSTART
// when the walk begins, one REPORT per detection, JOBDONE at the end. Through these the
// daemon records the job and applies the stored on-demand file action.
//
// Output modes: quiet prints no per-file lines and no start/end lines; xml prints only the
// XML documents (it implies quiet, and the caller prints no summary).
//
// A target that does not exist or whose folder cannot be opened gets one line,
// "cannot scan " + path + ": " + the system's text (on the error stream in xml mode, so
// that the output holds only documents), and counts in "Error(s)."
#include "vlavscan/ScanTask.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace VELTRA {

class CmdScanner : public ScanTask {
public:
    // `out` takes the output; `daemonSocket` is the client daemon's command socket (empty:
    // the default one).
    explicit CmdScanner(std::ostream& out, std::string daemonSocket = std::string(),
                        const Timings& timings = Timings());

    void ProfileName(const std::string& name) override;
    std::string ProfileName() const { return profileName(); }

    void setQuiet(bool quiet) { m_quiet = quiet; }
    // Where the line of a target that cannot be scanned goes in xml mode (default: `out`).
    void setErrorStream(std::ostream& err) { m_err = &err; }
    // true sets xml and quiet; false clears xml only.
    void setXML(bool xml);

    // The summary block: counts, start, end and duration between two rules.
    std::string getReport() const;
    std::uint64_t getVirusCount() const { return counts().infected; }
    // Files the scan server answered (a file without answer counts as an error only).
    std::uint64_t getFileCount() const { return scannedCount(); }
    // Whether nothing the last walk was given could be scanned: every target of it was
    // missing or could not be opened.
    bool NothingScannable() const { return m_targetErrors > 0 && m_targetErrors >= targetCount(); }

    // One "object" document for a scan result line (nothing for an empty line).
    static std::string XmlDocument(const std::string& path, const std::string& result);
    void XmlOutput(const std::string& path, const std::string& result);

    // "SOD-" and the walk's UUID.
    std::string jobId() const;

protected:
    ~CmdScanner() override;

    void OnCancel() override {}
    void OnScanFileStart(const std::string&) override {}
    void OnFileClean(const std::string& path, const std::string& result) override;
    void OnVirusFound(const std::string& path, const std::string& result) override;
    void OnScanFileDone(const std::string&) override {}
    void OnScanError(const std::string& path, const std::string& result) override;
    void OnScanJobStart() override;
    void OnScanJobDone() override;
    void OnTargetError(const std::string& path, const std::string& error) override;

private:
    std::uint64_t scannedCount() const;

    std::ostream& m_out;
    std::string m_daemonSocket;
    bool m_quiet = false;
    bool m_xml = false;
    std::uint64_t m_unanswered = 0;
    std::uint64_t m_targetErrors = 0;
    std::ostream* m_err = nullptr;
};

} // namespace VELTRA
