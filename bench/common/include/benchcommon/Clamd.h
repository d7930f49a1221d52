#pragma once
// clamd as the benchmarks run it beside our programs: found where the Debian package
// clamav-daemon installs it, with a database holding only the EICAR MD5 signature and a
// local socket, all below a folder of the benchmark's own.
#include <filesystem>
#include <string>

namespace VeltraBench {

// True when both clamd and clamdscan are installed; their paths.
bool FindClamd(std::string& clamd, std::string& clamdscan);

struct ClamdHome {
    std::string config; // the configuration file (--config-file= of clamd and clamdscan)
    std::string socket; // the local socket clamd serves
};

// Writes the database, the temporary folder and the configuration below `home`.
ClamdHome PrepareClamd(const std::filesystem::path& home);

} // namespace VeltraBench
