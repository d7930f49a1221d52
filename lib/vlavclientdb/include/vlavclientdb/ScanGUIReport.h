#pragma once
// The reduced report row the GUI shows; an all-empty record (0 and empty texts) stands
// for "no report".
#include <cstdint>
#include <string>

namespace VELTRA::SqliteReport {

struct ScanGUIReport {
    int32_t ID = 0;
    std::string ProfileID;
    std::string Date;
    int32_t State = 0;
    std::string Error;
    int32_t Engine = 0;
    std::string FileName;
    std::string VirusName;
    std::string QuarFile;
    std::string ArchiveName;

    bool operator==(const ScanGUIReport&) const = default;
};

} // namespace VELTRA::SqliteReport
