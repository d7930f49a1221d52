#pragma once
// Facts of the report database every program shares: where it lies, the names of its
// tables, and the form of the dates the daemon writes into it.
#include <Poco/Timestamp.h>

#include <cstdint>
#include <string>

namespace VELTRA::ReportDatabase {

inline constexpr const char* ReportTable = "ScanReport";
inline constexpr const char* IndexTable = "ScanReportGroup";
// Who owns a report id (a scan's or job's ProfileID) besides root: the report tables
// carry no owner. An id without a row here is root's.
inline constexpr const char* OwnerTable = "ReportOwner";

// "/usr/local/share/ScanReport.db" below the installation root.
std::string DefaultPath();

// A UTC time as ISO 8601 text to the second with the zone "Z" ("2024-05-01T13:02:03Z").
std::string DateText(const Poco::Timestamp& time);
// The current time in that form; empty (and `error` set) when the clock cannot be read.
std::string DateNow(std::string* error = nullptr);

} // namespace VELTRA::ReportDatabase
