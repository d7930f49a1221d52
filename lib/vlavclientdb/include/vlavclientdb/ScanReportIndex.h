#pragma once
// One row of the report index "ScanReportGroup": one scan-job run, or the on-access
// summary row "SOA".
#include <cstdint>
#include <string>

namespace VELTRA::SqliteReportIndex {

struct ScanReportIndex {
    std::string ProfileID;
    std::string StartDate;
    std::string EndDate;
    std::string Scope;
    int32_t State = 0;
    int64_t FileCount = 0;
    int64_t VirusCount = 0;
    int64_t SuspiousCount = 0;
    std::string SentToHQS;
    // When the row was stored; read only with the group list, never written.
    std::string TimeStamp{};

    bool operator==(const ScanReportIndex&) const = default;
};

} // namespace VELTRA::SqliteReportIndex
