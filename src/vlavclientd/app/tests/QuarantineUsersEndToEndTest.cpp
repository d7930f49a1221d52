// What a user other than root makes the quarantine of the real vlavclientd (beside the
// real vlavserver, under a temporary root) hold, and who reads its entries. His entries
// together take at most the bound of "MaxQuarantineMegabytesPerUser", however he asks
// (file actions under any history, reports with the quarantine action) and however many
// hard links he makes to one file: each link would otherwise be one more copy of the
// file in root's folder while his own use stays that of one file. Root's quarantines
// are not bounded.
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
constexpr int BoundMegabytes = 8;
constexpr std::size_t FileBytes = 3u << 20;
constexpr int Links = 6;

class QuarantineUsers : public DaemonWithScanServer {
protected:
    std::string settings() const override
    {
        return "MaxQuarantineMegabytesPerUser = " + std::to_string(BoundMegabytes) + "\n";
    }
    std::string folder() const { return root("/private/var/veltra/qpath"); }
    std::string log() const { return DaemonTest::ReadLog(root); }

    // A folder of `owner` with one file of FileBytes (the test string first) and its hard
    // links: link-0 ... link-<Links - 1>, all one file.
    std::vector<std::string> LinkedFile(const std::string& name, uid_t owner) const
    {
        const std::string place = data + "/" + name;
        fs::create_directories(place);
        EXPECT_EQ(::chown(place.c_str(), owner, owner), 0);
        std::string bytes = VeltraTesting::EicarString();
        bytes.resize(FileBytes, 'x');
        std::vector<std::string> links;
        for (int i = 0; i < Links; ++i) {
            links.push_back(place + "/link-" + std::to_string(i) + ".com");
            if (i == 0) {
                std::ofstream(links[0], std::ios::binary) << bytes;
                EXPECT_EQ(::chown(links[0].c_str(), owner, owner), 0);
            } else {
                EXPECT_EQ(::link(links[0].c_str(), links[i].c_str()), 0) << links[i];
            }
        }
        return links;
    }
    // The entries there are: their number and the bytes of their content files.
    std::pair<int, uint64_t> Entries() const
    {
        int count = 0;
        uint64_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().extension() == ".ifo") {
                ++count;
                bytes += fs::file_size(entry.path().parent_path() / entry.path().stem());
            }
        return {count, bytes};
    }
    void EmptyQuarantine() const
    {
        for (const auto& entry : fs::directory_iterator(folder()))
            fs::remove(entry.path());
    }
};

// uid 65534 has the links of one file quarantined, one request per link: two copies fit
// into his bound of 8 MiB, the others are refused with the state of a failed quarantine
// and stay where they are, whichever way he asks. Root's links are all quarantined.
TEST_F(QuarantineUsers, AUsersEntriesTogetherStayWithinHisBoundHoweverManyLinksHeQuarantines)
{
    // His on-demand scans quarantine what they find.
    ASSERT_FALSE(DaemonTest::RequestAs(
        daemon.SocketPath(), "SODCONFIG\n" + VELTRA::FastBase64::Encode(R"({"ProfileID":"SOD","FileAction":"3"})"),
        Nobody));
    struct Case {
        const char* name;
        uid_t asker;
        // Asks for the quarantine of the link `n`.
        std::function<void(int n, const std::string& link)> ask;
        std::string outcomes; // "state, count" rows of the links' reports
    };
    const auto fileAction = [this](const std::string& prefix, const std::string& history, uid_t asker) {
        return [this, prefix, history, asker](int n, const std::string& link) {
            const std::string request =
                "JOBTASK\n" + Job({{"JobID", prefix + std::to_string(n)},
                                   {"JobType", "5"},
                                   {"JobFolders", link},
                                   {"ProfileID", history},
                                   {"VirusName", "EICAR-Test-File"}});
            EXPECT_FALSE(asker == Root ? DaemonTest::Request(daemon.SocketPath(), request)
                                       : DaemonTest::RequestAs(daemon.SocketPath(), request, asker));
        };
    };
    const std::string scan = "SOD-5d0c7a1e-93b4-4f28-a6e1-2c8b9f4d7e30";
    const Case cases[] = {
        {"file actions under his own history", Nobody,
         fileAction("own-", "his-history", Nobody), "6, 2\n32, 4\n"},
        {"file actions under the on-access history", Nobody, fileAction("soa-", "SOA", Nobody), "6, 2\n32, 4\n"},
        {"file actions naming no history", Nobody, fileAction("none-", "", Nobody), "6, 2\n32, 4\n"},
        {"reports of his scan", Nobody,
         [&](int, const std::string& link) {
             const std::string line = scan + "\t" + link + "\t" + DaemonTest::DetectionLine(link);
             EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "REPORT\n" + line, Nobody));
         },
         "6, 2\n19, 4\n"},
        {"root's file actions", Root, fileAction("root-", "root-history", Root), "6, 6\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto links = LinkedFile("case" + std::to_string(++n), c.asker);
        for (int i = 0; i < Links; ++i)
            c.ask(i, links[i]);
        const std::string outcomes = "SELECT State, count(*) FROM ScanReport WHERE FileName LIKE '" + data + "/case" +
                                     std::to_string(n) + "/%' GROUP BY State ORDER BY CAST(State AS INTEGER)";
        std::string shown;
        EXPECT_TRUE(Eventually(
            [&] {
                shown = rows(outcomes);
                int reported = 0;
                for (std::size_t at = shown.find(", "); at != std::string::npos; at = shown.find(", ", at + 1))
                    reported += std::atoi(shown.c_str() + at + 2);
                return reported == Links;
            },
            ActionDeadline));
        EXPECT_EQ(shown, c.outcomes);
        const auto [count, bytes] = Entries();
        const int quarantined = c.asker == Root ? Links : 2;
        EXPECT_EQ(count, quarantined);
        EXPECT_EQ(bytes, quarantined * FileBytes);
        if (c.asker != Root) {
            EXPECT_LE(bytes, static_cast<uint64_t>(BoundMegabytes) << 20);
        }
        // What was refused is still in its place.
        int left = 0;
        for (const auto& link : links)
            left += fs::exists(link) ? 1 : 0;
        EXPECT_EQ(left, Links - quarantined);
        EmptyQuarantine();
    }
    EXPECT_NE(log().find("MaxQuarantineMegabytesPerUser"), std::string::npos);
    EXPECT_NE(log().find("refused for user 65534"), std::string::npos);
}

// A user's file action under the on-access history files its entry under the action's own
// id, made his; an id that is root's already (root's rows are stored under it) is not
// made his through that: the quarantine is refused, the file stays, the id stays root's.
TEST_F(QuarantineUsers, AFileActionsOwnIdBecomesHisOnlyWhereItIsNobodysYet)
{
    const std::string id = "roots-scan";
    ASSERT_FALSE(DaemonTest::Request(daemon.SocketPath(),
                                     "REPORT\n" + id + "\t/r1\t" + DaemonTest::DetectionLine("/r1")));
    ASSERT_EQ(awaitRows("SELECT FileName FROM ScanReport WHERE ProfileID = '" + id + "'"), "/r1\n");
    const auto links = LinkedFile("own", Nobody);
    for (const auto& [jobId, link] : {std::pair{id, links[0]}, std::pair{std::string("fresh-id"), links[1]}})
        ASSERT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(),
                                           "JOBTASK\n" + Job({{"JobID", jobId},
                                                              {"JobType", "5"},
                                                              {"JobFolders", link},
                                                              {"ProfileID", "SOA"},
                                                              {"VirusName", "EICAR-Test-File"}}),
                                           Nobody));
    // The outcomes are rows of the on-access history, under its id of his outcomes there.
    const std::string outcomes =
        "SELECT FileName, State FROM ScanReport WHERE ProfileID GLOB 'SOA-*' ORDER BY FileName";
    std::string shown;
    EXPECT_TRUE(Eventually([&] { return (shown = rows(outcomes)) == links[0] + ", 32\n" + links[1] + ", 6\n"; },
                           ActionDeadline))
        << shown;
    EXPECT_TRUE(fs::exists(links[0]));
    EXPECT_FALSE(fs::exists(links[1]));
    EXPECT_EQ(rows("SELECT ProfileID, UserID FROM ReportOwner WHERE ProfileID IN ('" + id + "', 'fresh-id')"),
              "fresh-id, 65534\n");
    EXPECT_NE(log().find("quarantine entry id " + id + " refused for user 65534: the id is not his"),
              std::string::npos);
}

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
