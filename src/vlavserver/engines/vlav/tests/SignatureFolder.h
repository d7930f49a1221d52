#pragma once
// Builds signature folders of the own engine for tests: the stand-in engine
// library, a database "vlav.vdb", the base file "basevl.ver" with a matching
// key, and the update version file.
#include "testing/TempRoot.h"
#include "testing/VlSignatureKey.h"
#include "vlengine/ADataBase.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace SignatureFolder {

inline const std::string kVersion = "2026.12.01";

inline void write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates a valid folder (without trailing "/") and returns it.
inline std::string create(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(VLAV_LIBRARY_PATH, folder + "/vlav.so",
                               std::filesystem::copy_options::overwrite_existing);
    write(folder + "/vlav.vdb", "VLAVDB\nVersion=" + kVersion + "\nDate=2026-12-01T06:00:00Z\n");
    VeltraTesting::WriteVlBaseFile(folder + "/basevl.ver", kVersion,
                                   VeltraTesting::VlSignatureKey({folder + "/vlav.vdb"}, kVersion),
                                   {{"Signatures", "1"}});
    write(folder + "/upversion.htm", "Version = 2026-12-16a\n");
    return folder;
}

// The default folder below the temporary root, and a fresh read of the
// profile files there by the framework's profile manager.
inline std::string createDefault(const VeltraTesting::TempRoot& root)
{
    root.writeFile("/etc/veltra/vlav.ini", "");
    VELTRA::ADataBase::profileManager().reset(Veltra::SystemPath("/etc/veltra/vlav.ini"));
    return create(root("/var/lib/veltra/vlav"));
}

} // namespace SignatureFolder
