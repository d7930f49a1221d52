#pragma once
// Update-server session of the maker's own engine (component "VL_SIG", list
// "upfilessha.xml"). Its update run chooses between an incremental patch list
// ("<prefix><installed>-<new>") and the full set ("<prefix>0-<new>") by the versions and
// prefixes of the engine's base information before and after the base run, downloads
// every file of that list, unpacks the zip packages of the update folder and records the
// version in "upversion.htm".
//
// A package that cannot be unpacked (damaged, or a member whose name is absolute or
// climbs out with "..") fails the run with 5705: nothing is confirmed and no version is
// recorded for signatures that are not all in place.
#include "qorupdate/AUpdateSslSession.h"

namespace VELTRA {

class VLUpdateSslSession : public AUpdateSslSession {
public:
    static const std::string VersionFileName; // "upversion.htm"
    static const std::string DefaultPrefix;   // "VLAV_"

    VLUpdateSslSession();
    VLUpdateSslSession(const std::string& path, const std::string& version);

    int perform() override;
    std::string component() const override { return "VL_SIG"; }
    std::string fileList() const override { return "upfilessha.xml"; }

    // Unpacks every "*.zip" directly in `dir` into `dir`; false (logged) on the first failure.
    bool UnZipFile(const std::string& dir);
    // Sets "Version" in `dir`/upversion.htm, keeping its other keys.
    void SaveVersionIntoFile(const std::string& dir, const std::string& version);

private:
    // A number of the base information ("," groups digits); `fallback` when absent or no number.
    int baseNumber(const std::string& key, int fallback) const;
    std::string baseText(const std::string& key) const;
    void deleteByExtension(const std::string& extension, const std::string& message, const std::string& failure);
    // Downloads every entry of the patch list; the session result.
    int downloadPatchList(const std::string& name);

    Poco::Logger& m_vlLogger;
};

} // namespace VELTRA
