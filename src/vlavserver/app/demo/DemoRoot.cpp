#include "DemoRoot.h"

#include "bdav/BDDataBase.h"
#include "testing/VlSignatureKey.h"
#include "vlavcommon/ProfileManager.h"
#include "vlengine/ADataBase.h"
#include "vlutil/SystemPath.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace VeltraDemo {

namespace {

const std::string VlVersion = "2026.12.01";
// When the sets were made, as their base files and the BD update file carry it: the
// client daemon records it as the signatures' time, and the BD engine reports it as its
// last update.
const std::string SignatureTime = "2026-12-01 06:00:00";   // UTC, the base files' "UTCTime"
const std::string BdUpdateTime = "Tue Dec  1 06:00:00 2026"; // the same, as update.txt writes it

void write(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void copy(const std::string& from, const std::string& to)
{
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// UTF-16 little-endian with a byte-order mark, as the update file list is stored.
std::string utf16le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

} // namespace

EnginePaths BuiltEngines()
{
    return {VLAVENGINE_PLUGIN_PATH, VLBDENGINE_PLUGIN_PATH, VLAV_LIBRARY_PATH, BDCORE_LIBRARY_PATH};
}

void PrepareRoot(const std::string& root, const EnginePaths& engines, const std::string& extraSettings)
{
    const std::string shared = root + "/etc/veltra/vlav.ini";
    // The BD engine serves section A, the own engine section B, as a real installation has them.
    write(shared, "EngineA.LibPath = " + engines.bdPlugin + "\nEngineB.LibPath = " + engines.vlavPlugin + "\n" +
                      extraSettings + "\n");
    // The engine framework's profiles read the new file from here on.
    VELTRA::ADataBase::profileManager().reset(Veltra::SystemPath("/etc/veltra/vlav.ini"));
    VELTRA::ProfileManager::instance().reset(Veltra::SystemPath("/etc/veltra/vlav.ini"));

    const std::string vl = root + "/var/lib/veltra/vlav";
    copy(engines.vlavLibrary, vl + "/vlav.so");
    write(vl + "/vlav.vdb", "VLAVDB\nVersion=" + VlVersion + "\nDate=2026-12-01T06:00:00Z\n");
    std::filesystem::create_directories(vl);
    VeltraTesting::WriteVlBaseFile(vl + "/basevl.ver", VlVersion,
                                   VeltraTesting::VlSignatureKey({vl + "/vlav.vdb"}, VlVersion),
                                   {{"Signatures", "1"}, {"UTCTime", SignatureTime}});
    write(vl + "/upversion.htm", "Version = 2026-12-16a\n");

    const std::string bd = root + "/var/lib/bdav/";
    write(bd + "signatures.dat", "signature bytes of the demo installation");
    write(bd + "vlupflst.txt", utf16le("signatures.dat\r\n"));
    write(bd + "basebd.ver", "[BASE]\nVersion=7.90001\nKey=0000000000000000\n");
    // The key is whatever the damage check computes over this folder.
    VELTRA::BDDataBase database;
    if (!database.isAvailable(VELTRA::ScanProfile::EngineB))
        throw std::runtime_error("BD signature folder not found below " + root);
    database.isValid();
    write(bd + "basebd.ver",
          "[BASE]\nVersion=7.90001\nKey=" + database.computedKey() + "\nUTCTime=" + SignatureTime + "\n");
    write(bd + "update.txt", "Update time: " + BdUpdateTime + "\n");
    copy(engines.bdCore, bd + "bdcore.so");
}

} // namespace VeltraDemo
