// The system words against the real vlavclientd under a temporary root, as root and as
// another user: the hardware-information archive, the managed program update's mark for
// the tray, the uninstall address, the reserved words, and every word served.
#include "WordsTestSupport.h"

#include "vlavclientintf/CommandWords.h"
#include "vlavcommon/UglyCryptor.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <pwd.h>
#include <sys/stat.h>

namespace {

using namespace Words;
namespace fs = std::filesystem;

std::string HomeOf(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_dir : "";
}

struct stat StatOf(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// The members of a bzip2 tar archive, one per line.
std::string ArchiveMembers(const std::string& path)
{
    std::string members;
    if (FILE* pipe = ::popen(("tar -tjf '" + path + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            members.append(buffer, n);
        ::pclose(pipe);
    }
    return members;
}

class SystemWords : public WordsTest {
protected:
    void prepare() override
    {
        // The installation's script, and the two users' home folders under the root.
        fs::create_directories(root("/usr/sbin"));
        fs::copy_file(VELTRA_HWINFO_SCRIPT, script);
        fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(rootHome);
        fs::create_directories(userHome);
        ::chown(userHome.c_str(), Nobody, Nobody);
    }

    std::string script = root("/usr/sbin/veltra-hwinfo.sh");
    std::string rootHome = root(HomeOf(Root));
    std::string userHome = root(HomeOf(Nobody));
};

TEST_F(SystemWords, TheHardwareInformationArchiveLandsInTheUsersHomeAsHis)
{
    // The update account's name is part of the file name, made fit for one.
    Run({{Root, "SIGUPDATESETTING\n" + VELTRA::FastBase64::Encode("{}" + C + "{\"UserName\":\"" +
                                                                   VELTRA::UglyCryptor::Encrypt("bo/b:1") + "\"}" + C +
                                                                   "{}"),
          "no reply"}});
    for (const auto& [uid, home] : {std::pair{Root, rootHome}, std::pair{Nobody, userHome}}) {
        const auto reply = Send(uid, "SYSTEMINFO\n");
        ASSERT_TRUE(reply) << uid;
        EXPECT_TRUE(std::regex_match(*reply, std::regex(home + "/veltrahwinfo-bo_b_1-[0-9]{14}\\.tar\\.bz2")))
            << *reply;
        const auto status = StatOf(*reply);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_uid, uid);
        EXPECT_EQ(status.st_gid, static_cast<gid_t>(uid));
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        const std::string members = ArchiveMembers(*reply);
        for (const char* member : {"veltrahwinfo/uname.txt", "veltrahwinfo/cpuinfo.txt", "veltrahwinfo/request.txt"})
            EXPECT_NE(members.find(member), std::string::npos) << members;
    }
    // The daemon's work folders are gone.
    for (const auto& entry : fs::directory_iterator(root("/var/log/veltra")))
        EXPECT_EQ(entry.path().filename().string().rfind("hwinfo-", 0), std::string::npos) << entry.path();
}

TEST_F(SystemWords, NoArchiveWhereTheUserMayNotWriteThroughALinkOrWithoutTheScript)
{
    // A home folder of root's (the user's own folder has been taken from him).
    ::chown(userHome.c_str(), Root, Root);
    EXPECT_FALSE(Send(Nobody, "SYSTEMINFO\n"));
    EXPECT_TRUE(fs::is_empty(userHome));
    // A home folder that leads into root's.
    fs::remove(userHome);
    fs::create_symlink(rootHome, userHome);
    EXPECT_FALSE(Send(Nobody, "SYSTEMINFO\n"));
    EXPECT_TRUE(fs::is_empty(rootHome));
    // Links waiting under the names the archive may take lead nowhere.
    fs::remove(userHome);
    fs::create_directories(userHome);
    ::chown(userHome.c_str(), Nobody, Nobody);
    const std::string secret = root("/etc/veltra/secret");
    std::ofstream(secret) << "root's";
    for (long long second = Now(); second < Now() + 3; ++second) {
        char stamp[32];
        const std::time_t t = second;
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", std::gmtime(&t));
        fs::create_symlink(secret, userHome + "/veltrahwinfo-" + stamp + ".tar.bz2");
    }
    EXPECT_FALSE(Send(Nobody, "SYSTEMINFO\n"));
    EXPECT_EQ(root.readFile("/etc/veltra/secret"), "root's");
    // Without the script nothing runs.
    fs::remove(script);
    EXPECT_FALSE(Send(Root, "SYSTEMINFO\n"));
    Run({{Root, "log script to fetch system information " + script + " is not available", "logged"},
         {Root, "log the hardware information is not placed in " + userHome + ": user 65534 may not write there",
          "logged"}});
}

TEST_F(SystemWords, TheProgramUpdateMarkIsSetOnlyInTheFileTheTrayWatches)
{
    const std::string mark = root("/etc/veltra/B2BPgmUpdate.cfg");
    const auto doneTime = [&] {
        std::smatch match;
        const std::string text = fs::exists(mark) ? root.readFile("/etc/veltra/B2BPgmUpdate.cfg") : "no file";
        static const std::regex line("B2BProgramUpdateDoneTime: ([0-9T:-]+Z)");
        return std::regex_search(text, match, line) ? std::string(match[1]) : text;
    };
    Run({
        {Root, "B2BPGMUPDATEDONE\n", "no reply"},
        {Root, "file " + mark, "absent"},
        {Root, "log B2BProgramUpdateDoneTime in /etc/veltra/B2BPgmUpdate.cfg", "logged"},
    });
    root.writeFile("/etc/veltra/B2BPgmUpdate.cfg", "B2BProgramUpdateAvailableTime = 2024-01-01T00:00:00Z\n");
    ::chmod(mark.c_str(), 0644);
    // The tray sends it as its user.
    EXPECT_FALSE(Send(Nobody, "B2BPGMUPDATEDONE\n"));
    const std::string first = doneTime();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
        << first;
    EXPECT_NE(root.readFile("/etc/veltra/B2BPgmUpdate.cfg").find("B2BProgramUpdateAvailableTime: 2024-01-01T00:00:00Z"),
              std::string::npos);
    EXPECT_EQ(StatOf(mark).st_mode & 07777, 0644u);
    // Where the management server withholds updates from users, a user's mark is refused.
    root.writeFile("/etc/veltra/B2BPgmUpdate.cfg", "B2BProgramUpdateAvailableTime = 2024-01-01T00:00:00Z\n");
    Run({
        {Root, "HQSCONFIG\n" + VELTRA::FastBase64::Encode("{}" + C + "{\"AllowUserUpdate\":\"FALSE\"}" + C + "{}"),
         "no reply"},
        {Nobody, "B2BPGMUPDATEDONE\n", "no reply"},
        {Root, "log command B2BPGMUPDATEDONE refused for user 65534", "logged"},
    });
    EXPECT_EQ(doneTime(), "B2BProgramUpdateAvailableTime = 2024-01-01T00:00:00Z\n");
}

TEST_F(SystemWords, TheUninstallAddressIsRootsToSetAndAnyonesToRead)
{
    const std::string url = "https://hqs.test/uninstall?client=a b";
    Run({
        {Root, "GETUNINSTALLURL\n", "no reply"},
        {Nobody, "SETUNINSTALLURL\nhttps://evil.test/", "no reply"},
        {Nobody, "GETUNINSTALLURL\n", "no reply"},
        {Root, "SETUNINSTALLURL\n" + url, "no reply"},
        {Root, "SETUNINSTALLURL\n", "no reply"},
        {Nobody, "GETUNINSTALLURL\n", url},
        {Root, "GETUNINSTALLURL\ntrailing text is dropped", url},
        {Root, "log command SETUNINSTALLURL refused for user 65534", "logged"},
    });
    EXPECT_EQ(StatOf(root("/etc/veltra/uninstall.cfg")).st_mode & 07777, 0600u);
}

TEST_F(SystemWords, UpdatesAreAskedForByRootAndByTheUsersTheServerLets)
{
    Run({
        {Root, "SIGUPDATE\n", "no reply"},
        {Root, "SIGUPDATEHQS\n", "no reply"},
        {Root, "PGMUPDATE\n", "no reply"},
        {Nobody, "SIGUPDATE\n", "no reply"},
        {Nobody, "PGMUPDATE\n", "no reply"},
        {Root, "log command SIGUPDATE refused", "not logged"},
        {Root, "log command PGMUPDATE refused", "not logged"},
        // The management server's word is its agent's, which runs as root.
        {Nobody, "SIGUPDATEHQS\n", "no reply"},
        {Root, "log command SIGUPDATEHQS refused for user 65534", "logged"},
        // Where the management server withholds updates from users, they ask in vain.
        {Root, "HQSCONFIG\n" + VELTRA::FastBase64::Encode("{}" + C + "{\"AllowUserUpdate\":\"FALSE\"}" + C + "{}"),
         "no reply"},
        {Nobody, "SIGUPDATE\n", "no reply"},
        {Nobody, "PGMUPDATE\n", "no reply"},
        {Root, "log command SIGUPDATE refused for user 65534", "logged"},
        {Root, "log command PGMUPDATE refused for user 65534", "logged"},
    });
}

TEST_F(SystemWords, EveryWordHasItsHandler)
{
    for (int command = 0; command < VELTRA::VLAVCLIENTCOMMAND_COUNT; ++command)
        Send(Root, VELTRA::CommandWord(command));
    // Served one after the other: the daemon still answers.
    EXPECT_EQ(Send(Root, "GETLOGLEVEL\n").value_or("no reply"), "information");
    ASSERT_EQ(daemon.Terminate(), 0);
    const std::string log = DaemonTest::ReadLog(root);
    EXPECT_EQ(log.find("Can not parse the command enum"), std::string::npos) << log;
    EXPECT_NE(log.find("command RESERVEDCOMMANDA is reserved and does nothing"), std::string::npos);
    EXPECT_NE(log.find("command RESERVEDCOMMANDB is reserved and does nothing"), std::string::npos);
}

} // namespace
