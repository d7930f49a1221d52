// File actions on the product's own state files: refused as for its programs, whichever
// path leads to the file, while other files beside them, and a user's file under one of
// their names, are acted on as before.
#include "vlavquarantine/FileOperation.h"

#include "QuarantineTestSupport.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace QuarantineTesting;
using VELTRA::FileOperation;
using VELTRA::Requester;

TEST(ProductStateFileActions, TheProductsStateFilesAreNeverActedOnAndTheirNeighboursAre)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "the file actions are the root daemon's";
    VeltraTesting::TempRoot root;
    const std::string quarantine = root("/private/var/veltra/qpath/");
    const std::string database = root("/usr/local/share/ScanReport.db");
    const std::string own[] = {database, database + "-wal", root("/var/log/veltra/job.lst"),
                               root("/var/log/veltra/vlavclientd.log.1"), root("/etc/veltra/avclient.properties")};
    for (const auto& file : own)
        WriteFile(file, "infected");
    // A second name of the database, elsewhere: still the database.
    const std::string link = root("/data/db");
    std::filesystem::create_directories(root("/data"));
    ASSERT_EQ(::link(database.c_str(), link.c_str()), 0);
    const std::string neighbour = root("/usr/local/share/other.db");
    WriteFile(neighbour, "infected");
    // A user's file under one of the names, in a folder he may write, is his.
    const std::string planted = database + "-journal";
    WriteFile(planted, "infected", 0644, 65534, 65534);

    FileOperation operation(quarantine, Requester::Root(), root("/var/run/veltra/avsock"));
    for (std::string file : {own[0], own[1], own[2], own[3], own[4], link}) {
        SCOPED_TRACE(file);
        const std::string named = file;
        EXPECT_FALSE(operation.execMoveToQuarantine(file, "EICAR", "SOD-1"));
        EXPECT_EQ(operation.LastDeclined(), FileOperation::Declined::ProductFile);
        EXPECT_FALSE(operation.execDeleteFile(named));
        EXPECT_EQ(operation.LastDeclined(), FileOperation::Declined::ProductFile);
        EXPECT_TRUE(Exists(named));
    }
    for (const std::string& file : {neighbour, planted}) {
        EXPECT_TRUE(operation.execDeleteFile(file)) << file;
        EXPECT_FALSE(Exists(file)) << file;
    }
}

} // namespace
