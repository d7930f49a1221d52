#pragma once
// FileCounter: counts the regular files below the scan paths of a scan, so that its
// progress can be shown as files scanned out of files to scan. A Poco::Task that runs
// beside the scan task and does not wait for it.
//
// The count is a plain depth-first walk: a symbolic link given as a scan path counts when
// it leads to a regular file, links met inside folders count the same way, links to
// folders are not entered; a folder whose path text equals an exclusion is not entered.
// onDone() is told the running total at every multiple of ReportEvery and once at the
// end, also after a cancellation. The scan task applies its own rules, so the two
// numbers are not expected to agree.
#include <Poco/Logger.h>
#include <Poco/Task.h>

#include <set>
#include <string>

namespace VELTRA {

class FileCounter : public Poco::Task {
public:
    static const std::string TaskName; // "FileCounter"
    static constexpr unsigned long long ReportEvery = 100;

    FileCounter();

    void ScanPaths(const std::set<std::string>& paths);
    void ExcludePaths(const std::set<std::string>& paths);
    void AddExcludePath(const std::string& path);
    const std::set<std::string>& scanPaths() const { return m_scanPaths; }
    const std::set<std::string>& excludePaths() const { return m_excludePaths; }

    // True on macOS 10.15 and later (the same rule as the scan task's).
    static bool NeedMacOSCatalinaExcludePathFix();

    void runTask() override;
    // The number of regular files below one path (added to the running total).
    unsigned NumberOfFiles(const std::string& path);
    // The running total of the current (or last) run.
    unsigned long long total() const { return m_total; }

    // Told the running total; nothing in this class.
    virtual void onDone(unsigned long long& total);

protected:
    ~FileCounter() override;

private:
    unsigned long long m_total = 0;
    std::set<std::string> m_scanPaths;
    std::set<std::string> m_excludePaths;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
