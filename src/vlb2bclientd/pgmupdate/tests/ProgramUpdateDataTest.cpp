// The facts a program update is decided on: the server's request, the module versions and
// whether the agent's package is offered in another version.
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/ProgramUpdateData.h"
#include "vlb2bclientd/SettingsManager.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include "vlavclientintf/RepeatedSetting.h"

#include <gtest/gtest.h>

using namespace B2B;
using VELTRA::ProgramUpdateAvailability;

namespace {

// Writes setting groups straight into a SettingsManager and checks what ProgramUpdateDataBase,
// ProgramUpdateAvailability and RepositoryVersion make of them. The availability tests prepare the
// connection flag, the repository version and the module list, then ask a newly built checker that
// reaches the same settings through the host. The checker also gets a callback as a second source
// of the repository version; availability() counts its calls, so a test can tell whether the
// settings alone were enough.
class ProgramUpdateDataTest : public ::testing::Test {
protected:
    ProgramUpdateDataTest() { settings->Init(); }

    std::shared_ptr<VELTRA::ISettings> group(unsigned int id) { return settings->Setting(id); }
    // Index i of both lists describes one module, so name and version must be written with the
    // same index. Nothing is removed here: the loop touches just the indexes it is given. A failed
    // ASSERT leaves this helper, not the calling test.
    void serverLists(const std::vector<std::pair<std::string, std::string>>& modules)
    {
        auto list = std::dynamic_pointer_cast<VELTRA::RepeatedSetting>(group(GroupId::MMVS));
        ASSERT_TRUE(list);
        for (std::size_t i = 0; i < modules.size(); ++i) {
            list->setRepeatedString("Name", static_cast<unsigned int>(i), modules[i].first);
            list->setRepeatedString("Version", static_cast<unsigned int>(i), modules[i].second);
        }
    }
    void connected(bool on) { group(GroupId::CSTA)->setBool("HQSConnected", on); }
    // The tests expect 0 when the question cannot be answered, 1 for up to date and 2 for another
    // version on offer.
    int availability()
    {
        ProgramUpdateAvailability check(&host, [this] {
            ++releaseReads;
            return release;
        });
        return check.IsUpdateAvailable();
    }

    // Members are built in this order and destroyed in reverse, so the temporary root exists
    // before the settings and the host and outlives both.
    VeltraTesting::TempRoot root;
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    B2BHost host{{}, settings};
    std::string release;
    int releaseReads = 0;
};

TEST_F(ProgramUpdateDataTest, RequestTimeIsKeptOnlyOutsideManualMode)
{
    auto request = group(GroupId::SPUP);
    request->setEnum("UpdateMode", 3);
    request->setString("UpdateTimeStamp", "2026-12-16T10:00:00Z");
    request->setBool("AutoUpdateBySync", true);
    ProgramUpdateDataBase daily(settings);
    EXPECT_EQ(daily._updateMode, 3);
    EXPECT_EQ(daily._updateTimeStamp, "2026-12-16T10:00:00Z");
    EXPECT_TRUE(daily._autoUpdateBySync);
    // The time stamp is still in the group; the mode alone goes from 3 to 1, so the empty text
    // below comes from the mode.
    request->setEnum("UpdateMode", 1);
    ProgramUpdateDataBase manual(settings);
    EXPECT_EQ(manual._updateTimeStamp, "");
    // The agent's status group is a single map without elements: no last-update time.
    group(GroupId::CPUS)->setString("LastSuccessfulUpdateTimeStamp", "2026-12-01T00:00:00Z");
    EXPECT_EQ(ProgramUpdateDataBase(settings)._lastUpdateTimeStamp, "");

    ProgramUpdateDataBase none(nullptr);
    EXPECT_EQ(none._updateMode, 1);
    EXPECT_FALSE(none._autoUpdateBySync);
}

TEST_F(ProgramUpdateDataTest, ModuleVersionsSkipEmptyNamesAndKeepTheLaterDuplicate)
{
    // The empty name is dropped and "4" replaces "1" under the repeated name, which leaves two of
    // the four entries.
    serverLists({{"VELTRA-ZizadedudSolutions", "1"}, {"", "2"}, {"Other", "3"}, {"VELTRA-ZizadedudSolutions", "4"}});
    ProgramUpdateDataBase data(settings);
    ASSERT_TRUE(data.updateVersions());
    EXPECT_EQ(data._moduleVersions,
              (std::map<std::string, std::string>{{"VELTRA-ZizadedudSolutions", "4"}, {"Other", "3"}}));
}

TEST_F(ProgramUpdateDataTest, AvailabilityComparesVersionTextsExactly)
{
    group(GroupId::SSCF)->setString("RepoVersion", "42");
    connected(true);
    struct Case {
        std::string server;
        int expected;
    };
    // There is no ordering and no number parsing: the older 15.5.1500 counts as another version,
    // and so does 15.05.1553, although its numbers equal those of 15.5.1553. The expected 1 ties
    // this table to the version the package is built with.
    for (const Case& c : {Case{"15.5.1553", 1}, Case{"15.5.1560", 2}, Case{"15.5.1500", 2}, Case{"15.05.1553", 2}}) {
        serverLists({{"VELTRA-ZizadedudSolutions", c.server}});
        EXPECT_EQ(availability(), c.expected) << c.server;
    }
    EXPECT_EQ(releaseReads, 0);
}

TEST_F(ProgramUpdateDataTest, AvailabilityNeedsConnectionAndRepositoryVersion)
{
    VeltraTesting::LogCapture log("ProgramUpdateAvailability");
    serverLists({{"VELTRA-ZizadedudSolutions", "16.0.1"}});
    group(GroupId::SSCF)->setString("RepoVersion", "42");
    EXPECT_EQ(availability(), 0);
    EXPECT_TRUE(log.contains("no connection to HQS server", Poco::Message::PRIO_ERROR));

    connected(true);
    // With the setting empty the callback is asked, once; it returns the still empty release, so
    // the version stays unknown.
    group(GroupId::SSCF)->setString("RepoVersion", "");
    EXPECT_EQ(availability(), 0);
    EXPECT_EQ(releaseReads, 1);
    EXPECT_TRUE(log.contains("HQS repository Version is unknown", Poco::Message::PRIO_ERROR));

    release = "43";
    ProgramUpdateAvailability check(&host, [this] { return release; });
    EXPECT_EQ(check.IsUpdateAvailable(), 2);
    EXPECT_EQ(check.HqsRepositoryVersion(), "43");
}

TEST_F(ProgramUpdateDataTest, PackageMissingFromTheListIsUpToDate)
{
    VeltraTesting::LogCapture log("ProgramUpdateAvailability");
    connected(true);
    group(GroupId::SSCF)->setString("RepoVersion", "42");
    serverLists({{"Other", "1"}});
    // A list that does not name the agent's package means up to date, not unknown.
    EXPECT_EQ(availability(), 1);
    EXPECT_TRUE(log.contains("repo_version is already up-to-date"));
    EXPECT_EQ(ProgramUpdateAvailability(nullptr).IsUpdateAvailable(), 0);
}

TEST_F(ProgramUpdateDataTest, RepositoryVersionIsTheFirstWordOfItsFile)
{
    root.writeFile("/var/log/veltra/repo_version", "12 \n");
    EXPECT_EQ(VELTRA::RepositoryVersion(root("/var/log/veltra/repo_version")).Version(), "12");
    EXPECT_EQ(VELTRA::RepositoryVersion(root("/var/log/veltra/none")).Version(), "");
    root.writeFile("/var/log/veltra/empty", "");
    EXPECT_EQ(VELTRA::RepositoryVersion(root("/var/log/veltra/empty")).Version(), "");
}

} // namespace
