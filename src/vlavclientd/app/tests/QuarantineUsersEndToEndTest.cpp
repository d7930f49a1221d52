// Who reads the entries of the quarantine of the real vlavclientd (beside the real
// vlavserver, under a temporary root): root all, a user those of his own files.
#include "DaemonWithScanServer.h"

#include "testing/AccessAcl.h"
#include "testing/UserProcess.h"

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuarantineUsersEndToEndTests {

using namespace Words;
namespace fs = std::filesystem;

constexpr auto ActionDeadline = std::chrono::seconds(90);

class QuarantineUsers : public DaemonWithScanServer {
protected:
    std::string folder() const { return root("/private/var/veltra/qpath"); }
};

// The entry's information file names the quarantined file (its former path, owner, size):
// root reads every one, the user who owned the file reads his, no one else reads any and
// no user writes one (root restores to the path it names). Root quarantines a file from a
// folder only root may enter; uid 65534 has his own file quarantined. The daemon's next
// start gives entries an older version left readable by all (or owned by another user)
// these modes again.
TEST_F(QuarantineUsers, AnEntrysInformationIsReadByRootAndByTheFilesFormerOwnerAlone)
{
    const std::string secret = data + "/secret/hr";
    fs::create_directories(secret);
    ASSERT_EQ(::chmod((data + "/secret").c_str(), 0700), 0);
    const std::string roots = secret + "/salary-cuts.txt";
    std::ofstream(roots) << VeltraTesting::EicarString();
    const std::string own = data + "/own";
    fs::create_directories(own);
    ASSERT_EQ(::chown(own.c_str(), Nobody, Nobody), 0);
    const std::string his = own + "/notes.com";
    std::ofstream(his) << VeltraTesting::EicarString();
    ASSERT_EQ(::chown(his.c_str(), Nobody, Nobody), 0);
    const auto quarantine = [&](uid_t asker, const std::string& id, const std::string& file) {
        const std::string request = "JOBTASK\n" + Job({{"JobID", id},
                                                         {"JobType", "5"},
                                                         {"JobFolders", file},
                                                         {"ProfileID", id},
                                                         {"VirusName", "EICAR-Test-File"}});
        EXPECT_FALSE(asker == Root ? DaemonTest::Request(daemon.SocketPath(), request)
                                   : DaemonTest::RequestAs(daemon.SocketPath(), request, asker));
        const std::string entry =
            awaitRows("SELECT QuarFile FROM ScanReport WHERE ProfileID = '" + id + "' AND State = 6", ActionDeadline);
        return entry.empty() ? entry : entry.substr(0, entry.size() - 1) + ".ifo";
    };
    const std::string rootsInfo = quarantine(Root, "root-q", roots);
    const std::string hisInfo = quarantine(Nobody, "his-q", his);
    ASSERT_TRUE(fs::exists(rootsInfo)) << rows("SELECT ProfileID, State, QuarFile FROM ScanReport");
    ASSERT_TRUE(fs::exists(hisInfo));

    // What uid 65534 can do with an information file: 0 he reads it and it names `file`,
    // 1 he cannot open it for reading, 2 he reads it but it names something else, 3 he
    // can open it for writing.
    const auto asUser = [](const std::string& info, const std::string& file) {
        VeltraTesting::UserProcess user(Nobody, [&](const std::function<void()>&) {
            if (::open(info.c_str(), O_WRONLY | O_CLOEXEC) >= 0 || errno != EACCES)
                return 3;
            std::ifstream in(info);
            if (!in)
                return 1;
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("FileName") != std::string::npos && text.find(file) != std::string::npos ? 0 : 2;
        });
        return user.wait();
    };
    const bool acl = VeltraTesting::TakesAccessAcl(folder());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as written" : "after the next start");
        for (const auto& info : {rootsInfo, hisInfo}) {
            struct stat status {};
            ASSERT_EQ(::lstat(info.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, 0u) << info;
            EXPECT_EQ(status.st_gid, 0u) << info;
            EXPECT_EQ(status.st_mode & 07007, 0u) << info;
        }
        EXPECT_EQ(asUser(rootsInfo, roots), 1);
        EXPECT_EQ(VeltraTesting::AccessAclText(rootsInfo), "");
        if (acl) {
            EXPECT_EQ(VeltraTesting::AccessAclText(hisInfo),
                      "user::rw-,user:65534:r--,group::---,mask::r--,other::---");
            EXPECT_EQ(asUser(hisInfo, his), 0);
        } else {
            EXPECT_EQ(asUser(hisInfo, his), 1) << "a user sees none where the file system takes no ACL";
        }
        if (run == 1)
            break;
        // As an older version left them: readable by everyone, and one even the user's.
        ASSERT_EQ(daemon.Terminate(), 0);
        for (const auto& info : {rootsInfo, hisInfo}) {
            ASSERT_TRUE(VeltraTesting::RemoveAccessAcl(info));
            ASSERT_EQ(::chmod(info.c_str(), 0644), 0);
        }
        ASSERT_EQ(::chown(hisInfo.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(asUser(rootsInfo, roots), 0);
        ASSERT_TRUE(daemon.Start());
    }
    if (!acl)
        GTEST_SKIP() << "the file system of " << folder() << " takes no POSIX ACL: the entry's former owner reads "
                     << "it nowhere here";
}

} // namespace QuarantineUsersEndToEndTests
