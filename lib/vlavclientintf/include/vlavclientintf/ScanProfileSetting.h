#pragma once
// ScanProfileSetting: the options of one named scan profile ("SOA" on-access, "SOD"
// on-demand, ...) as a plain value object: engines, file types, actions, size limits,
// areas to scan and paths to leave out. Filled and written back by
// ScanProfileSettingParser. No lock: owners serialise shared access.
#include "vlavclientintf/SettingValueEnums.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace VELTRA {

class ScanProfileSetting {
public:
    explicit ScanProfileSetting(std::string name)
        : m_profileName(std::move(name))
    {
    }

    const std::string& ProfileName() const { return m_profileName; }

    bool HeuristicEnabled() const { return m_heuristicEnabled; }
    void HeuristicEnabled(bool value) { m_heuristicEnabled = value; }
    EngineUsageEnum UseEngines() const { return m_useEngines; }
    void UseEngines(EngineUsageEnum value) { m_useEngines = value; }
    std::uint64_t MaxArchiveSize() const { return m_maxArchiveSize; }
    void MaxArchiveSize(std::uint64_t value) { m_maxArchiveSize = value; }
    std::uint64_t MaxFileSize() const { return m_maxFileSize; }
    void MaxFileSize(std::uint64_t value) { m_maxFileSize = value; }
    // The size limits are kept in kilobytes; the scan server takes them in bytes.
    std::uint64_t MaxArchiveSizeBytes() const { return KilobytesToBytes(m_maxArchiveSize); }
    std::uint64_t MaxFileSizeBytes() const { return KilobytesToBytes(m_maxFileSize); }
    // The product is formed in 64 bits, so limits of 2 GiB and more keep their value
    // instead of wrapping, and one beyond what 64 bits hold becomes the largest.
    static constexpr std::uint64_t KilobytesToBytes(std::uint64_t kilobytes)
    {
        constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        return kilobytes > most / 1024 ? most : kilobytes * 1024;
    }
    VirusHandlingEnum FileAction() const { return m_fileAction; }
    void FileAction(VirusHandlingEnum value) { m_fileAction = value; }
    VirusHandlingEnum ArchiveAction() const { return m_archiveAction; }
    void ArchiveAction(VirusHandlingEnum value) { m_archiveAction = value; }
    bool CheckArchivesEnabled() const { return m_checkArchivesEnabled; }
    void CheckArchivesEnabled(bool value) { m_checkArchivesEnabled = value; }
    FileTypeEnum FileTypes() const { return m_fileTypes; }
    void FileTypes(FileTypeEnum value) { m_fileTypes = value; }
    bool CheckSystemAreaEnabled() const { return m_checkSystemAreaEnabled; }
    void CheckSystemAreaEnabled(bool value) { m_checkSystemAreaEnabled = value; }
    bool ScanNetworkDrives() const { return m_scanNetworkDrives; }
    void ScanNetworkDrives(bool value) { m_scanNetworkDrives = value; }
    bool ScanTimeMachinePaths() const { return m_scanTimeMachinePaths; }
    void ScanTimeMachinePaths(bool value) { m_scanTimeMachinePaths = value; }
    std::set<std::string> ExcludePathList() const { return m_excludePathList; }
    void ExcludePathList(const std::set<std::string>& value)
    {
        if (&value != &m_excludePathList)
            m_excludePathList = value;
    }

    // The paths every scan leaves out, independent of the profile's own list: the
    // system's pseudo file systems, the quarantine folder of this installation and the
    // swap files.
    std::set<std::string> DefaultExcludePathList() const { return _defaultExcludePathList(); }
    static const std::set<std::string>& _defaultExcludePathList();

private:
    std::string m_profileName;
    bool m_heuristicEnabled = true;
    EngineUsageEnum m_useEngines = static_cast<EngineUsageEnum>(1);
    std::uint64_t m_maxArchiveSize = 0;
    std::uint64_t m_maxFileSize = 0;
    VirusHandlingEnum m_fileAction = static_cast<VirusHandlingEnum>(0);
    VirusHandlingEnum m_archiveAction = static_cast<VirusHandlingEnum>(0);
    bool m_checkArchivesEnabled = true;
    FileTypeEnum m_fileTypes = static_cast<FileTypeEnum>(2);
    bool m_checkSystemAreaEnabled = false;
    bool m_scanNetworkDrives = false;
    bool m_scanTimeMachinePaths = false;
    std::set<std::string> m_excludePathList;
};

} // namespace VELTRA
