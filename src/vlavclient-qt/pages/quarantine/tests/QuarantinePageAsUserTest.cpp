// The quarantine page as the desktop user meets it on an installation that an older
// version laid out, with the quarantine folder root's alone (0700) and, later, every
// information file readable by everyone (0644): the client daemon's start opens the folder
// to the page and gives each information file to root and the quarantined file's former
// owner. The page, in a process of a user other than root (this program again, as uid
// 65534), lists his own entry and skips root's as it skips any entry it cannot read, so
// it offers him no action on it; as root it lists both. The quarantined content stays
// root's.
#include "vlavclientqt/QuarantinePage.h"

#include "testing/AccessAcl.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientqttest/AsUser.h"
#include "vlavquarantine/Quarantine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace QuarantinePageAsUserTest {

// Set for the run as the user: the content path of the one entry the page must list ("-":
// none), and the information file of root's entry, which he must not read.
const char* const ListedAsUser = "VELTRA_TEST_QUARANTINE_LISTED_AS_USER";
const char* const HiddenAsUser = "VELTRA_TEST_QUARANTINE_HIDDEN_AS_USER";
constexpr uid_t User = 65534;
constexpr int Columns[] = {0, 1}; // former path, detection name
constexpr int QFileColumn = 3;

unsigned ModeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The content paths the page lists, in order, one a line.
std::string Listed(QuarantinePage& page)
{
    page.slot_quarantine_display();
    auto* table = page.findChild<QTableWidget*>("quarantineTableWidget");
    QStringList entries;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (const int column : Columns)
            EXPECT_NE(table->item(row, column), nullptr);
        entries << table->item(row, QFileColumn)->text();
    }
    entries.sort();
    return entries.join("\n").toStdString();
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
    EXPECT_EQ(Listed(page), expected == "-" ? std::string() : expected.toStdString());
    EXPECT_FALSE(QFile(qEnvironmentVariable(HiddenAsUser)).open(QIODevice::ReadOnly))
        << "the former path of root's file is his to read";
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
    const bool acl = VeltraTesting::TakesAccessAcl(folder);
    // Root's file from a folder only root enters, and one of the user's.
    std::filesystem::create_directories(root("/data/secret/hr"));
    ::chmod(root("/data/secret").c_str(), 0700);
    const std::string roots = root("/data/secret/hr/salary-cuts.txt");
    const std::string his = root("/data/infected.com");
    for (const auto& file : {roots, his})
        std::ofstream(file) << VeltraTesting::EicarString();
    ASSERT_EQ(::chown(his.c_str(), User, User), 0);
    std::vector<std::string> contents;
    for (const auto& file : {roots, his}) {
        VELTRA::Quarantine quarantine(folder + "/", VELTRA::Requester::Root());
        quarantine.VirusName("EICAR-Test-File");
        ASSERT_TRUE(quarantine.quarantine(file, false, "SOD-old"));
        contents.push_back(quarantine.TargetFileName());
        // As older installations left them: information for everyone, the folder for root.
        const std::string info = contents.back() + ".ifo";
        ASSERT_TRUE(VeltraTesting::RemoveAccessAcl(info));
        ::chmod(info.c_str(), 0644);
    }
    ::chmod(folder.c_str(), 0700);

    DaemonTest::Daemon daemon(root);
    ASSERT_TRUE(daemon.Start());
    EXPECT_EQ(ModeOf(folder), 0755u);
    EXPECT_EQ(ModeOf(contents[0] + ".ifo"), 0600u);
    EXPECT_EQ(ModeOf(contents[1] + ".ifo"), acl ? 0640u : 0600u) << "the mask of his read entry";
    for (const auto& content : contents)
        EXPECT_EQ(ModeOf(content), 0600u) << "the quarantined bytes stay root's";

    const auto run = VlavclientQtTest::RunAsUser(
        User, "QuarantinePageAsUser.ListsTheInstallationsQuarantine",
        {{ListedAsUser, acl ? QString::fromStdString(contents[1]) : QStringLiteral("-")},
         {HiddenAsUser, QString::fromStdString(contents[0] + ".ifo")}},
        60000);
    EXPECT_TRUE(run.passed()) << run.output;
    // Root's page lists every entry.
    QuarantinePageSources sources;
    sources.socketPath = "/nonexistent/avclient";
    QuarantinePage page(std::make_shared<VELTRA::ConfigSetting>(), nullptr, sources);
    const auto both = std::minmax(contents[0], contents[1]);
    EXPECT_EQ(Listed(page), both.first + "\n" + both.second);
    EXPECT_EQ(daemon.Terminate(), 0);
    if (!acl)
        GTEST_SKIP() << "the file system of " << folder << " takes no POSIX ACL: a user lists none of his entries";
}

} // namespace QuarantinePageAsUserTest
