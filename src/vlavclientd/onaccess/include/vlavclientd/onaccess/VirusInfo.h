#pragma once
// One on-access detection on its way from the back-end client to the report sender: the
// user on whose behalf the file was opened, the file and the scan server's answer (a scan
// result line).
#include <string>

namespace VELTRA::RealTimeProtection {

class VirusInfo {
public:
    VirusInfo() = default;
    VirusInfo(int userId, std::string filePath, std::string scanServerReport)
        : m_userId(userId), m_filePath(std::move(filePath)), m_scanServerReport(std::move(scanServerReport))
    {
    }

    int UserId() const { return m_userId; }
    void UserId(int userId) { m_userId = userId; }
    const std::string& FilePath() const { return m_filePath; }
    void FilePath(std::string path) { m_filePath = std::move(path); }
    const std::string& ScanServerReport() const { return m_scanServerReport; }
    void ScanServerReport(std::string report) { m_scanServerReport = std::move(report); }

private:
    int m_userId = -1; // -1: not set
    std::string m_filePath;
    std::string m_scanServerReport;
};

} // namespace VELTRA::RealTimeProtection
