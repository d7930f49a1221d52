// The quarantine page as the desktop user meets it on an installation that an older
// version laid out, with the quarantine folder root's alone (0700): the client daemon's
// start opens the folder and its information files to their readers, and the page, in a
// process of a user other than root (this program again, as uid 65534), lists the entry.
// The quarantined content stays root's.
#include "vlavclientqt/QuarantinePage.h"

#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientqttest/AsUser.h"
#include "vlavquarantine/Quarantine.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace QuarantinePageAsUserTest {

// Set for the run as the user: the former path of the one entry the page must list.
const char* const ListedAsUser = "VELTRA_TEST_QUARANTINE_LISTED_AS_USER";
constexpr uid_t User = 65534;

unsigned ModeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The user's part, run by the case below in a process of the user's own.
TEST(QuarantinePageAsUser, ListsTheInstallationsQuarantine)
{
    const QString expected = qEnvironmentVariable(ListedAsUser);
    if (expected.isEmpty())
        GTEST_SKIP() << "the user's part of TheDaemonsStartOpensAFormerPrivateQuarantineToTheUsersPage";
    ASSERT_NE(::getuid(), 0u);
    QuarantinePageSources sources; // the installation's folder, below VELTRA_ROOT
    sources.socketPath = "/nonexistent/avclient";
    QuarantinePage page(std::make_shared<VELTRA::ConfigSetting>(), nullptr, sources);
    page.slot_quarantine_display();
    auto* table = page.findChild<QTableWidget*>("quarantineTableWidget");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), expected);
    EXPECT_EQ(table->item(0, 1)->text(), "EICAR-Test-File");
}

TEST(QuarantinePageAsUser, TheDaemonsStartOpensAFormerPrivateQuarantineToTheUsersPage)
{
    if (const std::string why = VlavclientQtTest::RootsPartSkipped(ListedAsUser); !why.empty())
        GTEST_SKIP() << why;
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    VlavclientQtTest::OpenToUsers(root, {"", "/private", "/private/var", "/private/var/veltra", "/data"});
    const std::string folder = root("/private/var/veltra/qpath");
    std::filesystem::create_directories(folder);
    const std::string infected = root("/data/infected.com");
    std::ofstream(infected) << VeltraTesting::EicarString();
    VELTRA::Quarantine quarantine(folder + "/", VELTRA::Requester::Root());
    quarantine.VirusName("EICAR-Test-File");
    ASSERT_TRUE(quarantine.quarantine(infected, false, "SOD-old"));
    const std::string content = quarantine.TargetFileName();
    // As the older installation left it; its information files may be root's too.
    ::chmod((content + ".ifo").c_str(), 0600);
    ::chmod(folder.c_str(), 0700);

    DaemonTest::Daemon daemon(root);
    ASSERT_TRUE(daemon.Start());
    EXPECT_EQ(ModeOf(folder), 0755u);
    EXPECT_EQ(ModeOf(content + ".ifo"), 0644u);
    EXPECT_EQ(ModeOf(content), 0600u) << "the quarantined bytes stay root's";

    const auto run = VlavclientQtTest::RunAsUser(User, "QuarantinePageAsUser.ListsTheInstallationsQuarantine",
                                                 {{ListedAsUser, QString::fromStdString(infected)}}, 60000);
    EXPECT_TRUE(run.passed()) << run.output;
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace QuarantinePageAsUserTest
