/*
 * Looks for the ClamAV programs at fixed paths and writes the files clamd needs to run out of a
 * single folder; it starts nothing itself.
 */
#include "benchcommon/Clamd.h"

#include "testing/TempRoot.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <fstream>

namespace fs = std::filesystem;

namespace VeltraBench {

bool FindClamd(std::string& clamd, std::string& clamdscan)
{
    // Pass both strings in empty: a program not found leaves its string untouched. Where both
    // paths exist, the later one wins.
    for (const char* candidate : {"/usr/sbin/clamd", "/usr/bin/clamd"})
        if (fs::exists(candidate))
            clamd = candidate;
    for (const char* candidate : {"/usr/bin/clamdscan", "/usr/local/bin/clamdscan"})
        if (fs::exists(candidate))
            clamdscan = candidate;
    return !clamd.empty() && !clamdscan.empty();
}

ClamdHome PrepareClamd(const fs::path& home)
{
    fs::create_directories(home / "db");
    fs::create_directories(home / "tmp");
    Poco::MD5Engine md5;
    const std::string eicar = VeltraTesting::EicarString();
    md5.update(eicar);
    // A line of an .hdb file is hash:size:name, so the size has to be that of the bytes hashed.
    std::ofstream(home / "db" / "eicar.hdb")
        << Poco::DigestEngine::digestToHex(md5.digest()) << ":" << eicar.size() << ":Eicar-Test-Signature\n";
    ClamdHome result{(home / "clamd.conf").string(), (home / "clamd.sock").string()};
    // The unnamed stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(result.config) << "LocalSocket " << result.socket << "\nDatabaseDirectory " << (home / "db").string()
                                 << "\nTemporaryDirectory " << (home / "tmp").string()
                                 << "\nForeground yes\nPidFile " << (home / "clamd.pid").string() << "\n";
    return result;
}

} // namespace VeltraBench
