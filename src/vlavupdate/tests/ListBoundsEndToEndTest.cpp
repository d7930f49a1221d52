// The real vlavupdate against an update server whose file list names more files, or more
// bytes, than a signature set has (a compromised mirror keeping root writing below
// var/lib): the list is refused whole, or the downloads stop where the run's budget ends;
// the run fails with 5705 as for a refused file, and the installed signatures stay active.
#include "ToolFixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <string>

using testing::HasSubstr;

namespace VlavupdateTesting {
namespace {

class VlavupdateListBounds : public ToolFixture {
protected:
    // Downloads of files, the list itself left out.
    std::size_t FileDownloads() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.path.rfind("/files/", 0) == 0 && request.path.find("upfilessha") == std::string::npos)
                ++count;
        return count;
    }
};

TEST_F(VlavupdateListBounds, AListOfMoreFilesThanASetHasIsRefusedWhole)
{
    // One more than the most files a set may list.
    FileList files = bdSet(NewBdVersion, "BD signatures of the new set", "");
    for (int i = 0; files.size() <= 4096; ++i)
        files.push_back({"filler-" + std::to_string(i) + ".dat", "seventeen bytes!!"});
    offerBd(files);
    const Run run = runTool(daemonArguments("EngineA"), daemonCredentials());
    EXPECT_EQ(run.out, "5705");
    EXPECT_EQ(run.status, 5705 & 0xFF) << run.err.substr(0, 3000);
    EXPECT_THAT(run.err, HasSubstr("Update file list of 4097 files refused: a set has at most 4096."));
    EXPECT_EQ(FileDownloads(), 0u);
    EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
}

// The run's budget lowered to 512 KiB for a set with a file of 1 MiB: listed at its size,
// the list is refused before anything is fetched; listed with a size that cannot be read,
// its download is cut where the budget ends.
TEST_F(VlavupdateListBounds, ARunFetchesNoMoreThanItsBudget)
{
    root.writeFile("/etc/veltra/vlavupdate.properties",
                   "ServiceRestart.WaitMilliSeconds = 0\nUpdate.MaxRunBytes = 524288\n");
    const std::string big(1024 * 1024, 'b');
    struct Case {
        const char* name;
        std::optional<std::string> listedSize;
        const char* logged;
        std::size_t maxDownloads;
    };
    const Case cases[] = {
        {"listed at its size", std::nullopt, "its files add up to more than the 524288 bytes a run may fetch", 0},
        {"listed with an unreadable size", std::string("unknown"), "No data received from server for update file", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        FileList files = bdSet(NewBdVersion, "BD signatures of the new set", "");
        UpdateServerScenario::File large{"large.dat", big};
        large.listedSize = c.listedSize;
        files.push_back(large);
        offerBd(files);
        const Run run = runTool(daemonArguments("EngineA"), daemonCredentials());
        EXPECT_EQ(run.out, "5705");
        EXPECT_EQ(run.status, 5705 & 0xFF) << run.err.substr(0, 3000);
        EXPECT_THAT(run.err, HasSubstr(c.logged));
        EXPECT_LE(FileDownloads(), c.maxDownloads);
        EXPECT_FALSE(std::filesystem::exists(root("/var/lib/bdav_upd/large.dat")));
        EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
    }
}

} // namespace
} // namespace VlavupdateTesting
