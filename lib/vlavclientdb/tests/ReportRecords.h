#pragma once
// A detection row as the tests of the report database store it.
#include "vlavclientdb/ScanReport.h"

#include <string>

inline VELTRA::SqliteReport::ScanReport DetectionRow(const std::string& profile, const std::string& file,
                                                     int sender = 22)
{
    VELTRA::SqliteReport::ScanReport r;
    r.ProfileID = profile;
    r.Type = 1;
    r.Date = "2024-05-01T13:02:03Z";
    r.Sender = sender;
    r.State = 2;
    r.FileName = file;
    r.VirusName = "EICAR-Test-File";
    return r;
}
