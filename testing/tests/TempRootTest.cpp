/*
 * Checks that a TempRoot redirects system paths, stores files under its folder and removes the
 * folder when it ends.
 */
#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

TEST(TempRoot, PointsSystemPathsInsideAndCleansUp)
{
    // Declared outside the block, as the path is needed after the root is gone.
    std::string folder;
    {
        VeltraTesting::TempRoot root;
        folder = root.path();
        EXPECT_EQ(Veltra::SystemPath("/etc/veltra/vlav.ini"), folder + "/etc/veltra/vlav.ini");
        root.writeFile("/etc/veltra/x.profile", "a = b\n");
        EXPECT_EQ(root.readFile("/etc/veltra/x.profile"), "a = b\n");
    }
    EXPECT_FALSE(Poco::File(folder).exists());
}

TEST(TempRoot, EicarStringIsTheStandardLength)
{
    EXPECT_EQ(VeltraTesting::EicarString().size(), 68u);
}
