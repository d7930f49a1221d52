#pragma once
// One row of the report table "ScanReport" in memory: one field per column, named after
// it. SentToHQS comes last here although it is column 20 of the table; BlockedReason and
// SpamScore are numbers here although their columns are TEXT.
#include <cstdint>
#include <string>

namespace VELTRA::SqliteReport {

struct ScanReport {
    int32_t ID = 0;
    std::string ProfileID;
    int32_t Type = 0;
    std::string Date;
    int32_t Sender = 0;
    int32_t State = 0;
    std::string ExtendedData;
    std::string Error;
    std::string ReportGuid;
    std::string UserName;
    std::string Unknown;
    std::string TimeBias;
    bool Notified = false;
    int32_t Engine = 0;
    std::string TransactionGuid;
    std::string UserIp;
    std::string FileName;
    std::string VirusName;
    std::string QuarFile;
    std::string ArchiveName;
    std::string URL;
    int32_t BlockedReason = 0;
    std::string FromSender;
    std::string SenderEmail;
    std::string RcptEmail;
    std::string EmailSubject;
    int32_t SpamScore = 0;
    std::string SentToHQS;

    bool operator==(const ScanReport&) const = default;
};

} // namespace VELTRA::SqliteReport
