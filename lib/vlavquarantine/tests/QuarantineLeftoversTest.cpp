// The hidden files a killed quarantine operation leaves: which names they have, and that
// only those go, without a link followed.
#include "vlavquarantine/QuarantineLeftovers.h"

#include "QuarantineTestSupport.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using VELTRA::QuarantineLeftovers;
namespace fs = std::filesystem;

// 32 lower-case hex digits, the form of the MD5 names that quarantine entries carry. The tests
// only vary what stands around it.
const std::string Digest = "0123456789abcdef0123456789abcdef";

TEST(QuarantineLeftovers, Names)
{
    // A leftover starts with a dot and ends in a dot and exactly eight letters or digits. Between
    // them stands either the 32 lower-case hex digits, with or without ".ifo", or the word "cure".
    // Most refused names miss this by one detail: seven or nine end characters, an underscore, 31
    // digits, upper-case digits, or no leading dot, as a live entry has none.
    const struct {
        std::string name;
        bool leftover;
    } cases[] = {
        {"." + Digest + ".aZ09bY18", true},
        {"." + Digest + ".ifo.00000000", true},
        {".cure.ABCDEFGH", true},
        {Digest, false},
        {Digest + ".ifo", false},
        {Digest + ".tmp", false},
        {Digest + ".aZ09bY18", false},
        {"." + Digest + ".aZ09bY1", false},
        {"." + Digest + ".aZ09bY189", false},
        {"." + Digest + ".aZ09bY1_", false},
        {"." + Digest + ".ifo.tmp", false},
        {"." + Digest + ".txt.aZ09bY18", false},
        {"." + Digest.substr(1) + ".aZ09bY18", false},
        {".0123456789ABCDEF0123456789abcdef.aZ09bY18", false},
        {".cured.ABCDEFGH", false},
        {"..ABCDEFGH", false},
        {".ABCDEFGH", false},
        {".", false},
        {"..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuarantineLeftovers::IsLeftoverName(c.name), c.leftover) << c.name;
}

TEST(QuarantineLeftovers, OnlyRegularFilesOfThoseNamesGo)
{
    VeltraTesting::TempRoot root;
    VeltraTesting::LogCapture log("QuarantineLeftoversTest");
    Poco::Logger& logger = Poco::Logger::get("QuarantineLeftoversTest");
    const std::string folder = root("/private/var/veltra/qpath/");
    fs::create_directories(folder);
    const std::string outside = root("/outside");
    QuarantineTesting::WriteFile(outside, "outside");
    const std::vector<std::string> leftovers{"." + Digest + ".aZ09bY18", "." + Digest + ".ifo.00000000",
                                             ".cure.ABCDEFGH"};
    for (const auto& name : leftovers)
        QuarantineTesting::WriteFile(folder + name, "half");
    QuarantineTesting::WriteFile(folder + Digest, "entry");
    QuarantineTesting::WriteFile(folder + Digest + ".ifo", "FileName=/a\n");
    // "LinkLink" and "Folder01" are eight letters or digits, so these two names match the pattern.
    // Only the file type can spare the link and the directory.
    fs::create_symlink(outside, folder + "." + Digest + ".LinkLink");
    fs::create_directory(folder + "." + Digest + ".Folder01");

    // Reached through a link at the folder's own place: nothing is looked at.
    fs::create_directory_symlink(folder, root("/linked"));
    // The trailing slash matters: with it the system resolves a final link on lookup, so the link
    // has to be noticed in spite of it.
    EXPECT_EQ(QuarantineLeftovers::Remove(root("/linked/"), logger), 0u);
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_WARNING, "not looked through"));
    for (const auto& name : leftovers)
        EXPECT_TRUE(fs::exists(folder + name)) << name;

    // The result counts the files removed, three here.
    EXPECT_EQ(QuarantineLeftovers::Remove(folder, logger), leftovers.size());
    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(folder + name)) << name;
    // symlink_status looks at the link itself, so the check does not depend on its target.
    for (const std::string& name : {Digest, Digest + ".ifo", "." + Digest + ".LinkLink", "." + Digest + ".Folder01"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder + name))) << name;
    EXPECT_EQ(QuarantineTesting::ReadFile(outside), "outside");
    EXPECT_EQ(QuarantineLeftovers::Remove(folder, logger), 0u);
    // A folder that does not exist counts as nothing to remove.
    EXPECT_EQ(QuarantineLeftovers::Remove(root("/nothing/here/"), logger), 0u);
}

} // namespace
