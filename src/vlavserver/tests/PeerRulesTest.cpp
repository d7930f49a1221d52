// What the request interpreter lets a peer do, by who the peer is: the profile rules for
// users other than root, the refusal of request lines with NUL bytes, the release of a
// deleted profile's engine state, and repairs only of files the peer may write. Both
// stand-in engines are loaded through their plug-ins (BD engine in EngineA, own engine
// in EngineB, as installed).
#include "ServerTestSupport.h"

#include "BDTestSupport.h"
#include "SignatureFolder.h"

#include "vlavserver/EngineManager.h"
#include "vlavserver/WorkerThread.h"

#include "testing/FuzzDriver.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/AutoPtr.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ServerTest::CountingSocket;
using VELTRA::EngineManager;
using VELTRA::PeerIdentity;
using VELTRA::ProfileManager;
using VELTRA::ScanProfile;
using VELTRA::WorkerThread;

namespace {

const PeerIdentity Root = PeerIdentity::Root();
const PeerIdentity Nobody = PeerIdentity::User(65534, 65534);
const PeerIdentity Other = PeerIdentity::User(65533, 65533);

class PeerRules : public testing::Test {
protected:
    void SetUp() override
    {
        SignatureFolder::create(bd.root()("/var/lib/veltra/vlav"));
        ServerTest::writeSharedProfile(bd.root(), std::string("EngineA.LibPath = ") + VLBDENGINE_PLUGIN_PATH +
                                                      "\nEngineB.LibPath = " + VLAVENGINE_PLUGIN_PATH + "\n");
        ASSERT_TRUE(EngineManager::instance().initEngines(ScanProfile::all));
        // A user's file is opened with his rights: every user may reach the files here.
        ::chmod(files.path().c_str(), 0755);
        std::ofstream(files / "eicar.com") << VeltraTesting::EicarString();
    }
    void TearDown() override { EngineManager::instance().stopEngines(ScanProfile::all); }

    // The one reply to `request` from `peer` (empty: none).
    std::string ask(const PeerIdentity& peer, const std::string& request)
    {
        WorkerThread::Options options;
        options.peerOf = [peer](const std::shared_ptr<VELTRA::Socket>&) { return peer; };
        auto socket = std::make_shared<CountingSocket>(request);
        Poco::AutoPtr<WorkerThread> worker = new WorkerThread(socket, options);
        worker->runTask();
        return socket->replies.empty() ? std::string() : socket->replies.front();
    }

    BDTest::SignatureFolder bd;
    BDTest::CacheApplication app;
    VeltraTesting::TempDir files;
};

std::string firstLine(const std::string& reply)
{
    return reply.substr(0, reply.find('\n'));
}

// Root's programs depend on "default", "SOA" and the profiles root created: another user
// changes only "SOD" and its own profiles, deletes only its own, creates plain names in a
// bounded number, and sets values of a bounded size.
TEST_F(PeerRules, ProfilesFollowWhoAsks)
{
    const std::string denied = WorkerThread::PermissionDenied;
    ASSERT_EQ(firstLine(ask(Root, "new:SOA")), "OK");
    ASSERT_EQ(firstLine(ask(Root, "new:job-7")), "OK");
    ASSERT_EQ(firstLine(ask(Nobody, "new:SOD")), "OK");
    ASSERT_EQ(firstLine(ask(Nobody, "new:mine")), "OK");
    ASSERT_TRUE(ProfileManager::instance().defaultProfile()->setValue("Server.MaxProfilesPerUser", "3"));
    const struct {
        const PeerIdentity& peer;
        std::string request;
        std::string reply; // the start of the reply
    } rows[] = {
        {Nobody, "SOA#set:common.Enabled=false", denied},
        {Nobody, "SOA#unset:common.Enabled", denied},
        {Nobody, "delete:SOA", denied},
        {Nobody, "delete:SOD", denied},
        {Nobody, "delete:default", denied},
        {Root, "delete:default", "ERROR\nProfile does not exist!"},
        {Nobody, "set:common.ExcludePaths=/", denied},
        {Nobody, "set:common.MaxFileSize=1", denied},
        {Nobody, "set:common.Enabled=false", denied},
        {Nobody, "set:common.MD5Sum=true", denied},
        {Nobody, "job-7#set:common.Enabled=false", denied},
        {Nobody, "delete:job-7", denied},
        {Nobody, "SOD#set:common.ScanArchives=false", "OK\n(SOD) parameter changed"},
        {Other, "SOD#unset:common.ScanArchives", "OK\n(SOD) parameter changed"},
        {Nobody, "mine#set:common.MaxFileSize=5", "OK\n(mine) parameter changed"},
        // Values of a bounded size: a list of excluded folders as long as a "set" line may
        // be, any other value as long as a path; no item of either longer than a path.
        {Nobody, "mine#set:common.ExcludeMasks=" + std::string(3000, 'x') + "," + std::string(3000, 'x'),
         "ERROR\nValue too long"},
        {Nobody, "mine#set:common.ExcludePaths=/" + std::string(3000, 'x') + ",/" + std::string(3000, 'x'),
         "OK\n(mine) parameter changed"},
        {Nobody, "mine#set:common.ExcludeMasks=" + std::string(5000, 'x'), "ERROR\nInvalid command:\n"},
        {Other, "mine#set:common.MaxFileSize=6", denied},
        {Other, "delete:mine", denied},
        // Names: plain words for users, anything that keeps the path a path for root.
        {Nobody, "new:../x", "ERROR\nProfile creation failed"},
        {Nobody, "new:a b", "ERROR\nProfile creation failed"},
        {Nobody, "new:job{8}", "ERROR\nProfile creation failed"},
        {Root, "new:job{8}", "OK\nProfile created"},
        {Root, "new:x/y", "ERROR\nProfile creation failed"},
        // A bounded number per user: "mine" and two more.
        {Nobody, "new:second", "OK\nProfile created"},
        {Nobody, "new:third", "OK\nProfile created"},
        {Nobody, "new:fourth", "ERROR\nProfile creation failed"},
        {Other, "new:others", "OK\nProfile created"},
        // A profile root's programs use cannot be taken over by deleting and creating it.
        {Root, "delete:SOA", "OK\nProfile deleted"},
        {Nobody, "new:SOA", "ERROR\nProfile creation failed"},
        {Root, "new:SOA", "OK\nProfile created"},
        {Nobody, "delete:mine", "OK\nProfile deleted"},
        {Root, "job-7#set:common.Enabled=false", "OK\n(job-7) parameter changed"},
        {Root, "delete:job-7", "OK\nProfile deleted"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(ask(row.peer, row.request).rfind(row.reply, 0), 0u) << ask(row.peer, "dump");
    }
    // Root's profiles read as before.
    EXPECT_EQ(ProfileManager::instance().defaultProfile()->value("common.ExcludePaths"), "PROFILE_KEY_NOT_FOUND");
    EXPECT_TRUE(ProfileManager::instance().profile("SOA")->isActive());
    EXPECT_EQ(firstLine(ask(Nobody, "scan:" + (files / "eicar.com"))), "INFECTED\tEngineA : " + (files / "eicar.com") +
                                                                          " : EICAR-Test-File");
}

// A path ends at a NUL byte: a line holding one is refused, nothing is scanned.
TEST_F(PeerRules, ARequestLineWithANulByteIsRefused)
{
    for (const std::string& line : {"scan:" + (files / "eicar.com") + std::string("\0x", 2),
                                    std::string("new:a\0b", 7), std::string("pid\0", 4)}) {
        SCOPED_TRACE(VeltraTesting::EscapeForLog(line));
        EXPECT_EQ(ask(Nobody, line), "ERROR\nInvalid command:\n");
    }
    EXPECT_FALSE(ProfileManager::instance().profile("a"));
}

// Deleting a profile lets the engines and the filters drop what they keep for that very
// profile (not for the profile the request line names).
TEST_F(PeerRules, DeletingAProfileReleasesWhatTheEnginesKeptForIt)
{
    ASSERT_EQ(firstLine(ask(Root, "new:job")), "OK");
    auto job = ProfileManager::instance().profile("job");
    ASSERT_EQ(firstLine(ask(Root, "job#scan:" + (files / "eicar.com"))).substr(0, 8), "INFECTED");
    EXPECT_TRUE(EngineManager::instance().filterList(job));
    ASSERT_EQ(firstLine(ask(Root, "delete:job")), "OK");
    EXPECT_FALSE(EngineManager::instance().filterList(job));
}

// A repair changes only a file the peer who asked may write, whichever word asked.
TEST_F(PeerRules, RepairsOnlyFilesThePeerMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users are made as root";
    ASSERT_EQ(firstLine(ask(Nobody, "new:fix")), "OK");
    ASSERT_EQ(firstLine(ask(Nobody, "fix#set:EngineA.Disinfect=true")), "OK");
    const struct {
        const char* label;
        const PeerIdentity& peer;
        const char* word;
        uid_t owner;
        mode_t mode;
        std::string state;
    } rows[] = {
        {"root, root's file", Root, "scan", 0, 0644, "CURED"},
        {"root by path, root's file", Root, "scanpath", 0, 0644, "CURED"},
        {"user, root's file", Nobody, "scan", 0, 0644, "INFECTED"},
        {"user by path, root's file", Nobody, "scanpath", 0, 0644, "INFECTED"},
        {"user, own file", Nobody, "scan", 65534, 0644, "CURED"},
        {"user by path, own file", Nobody, "scanpath", 65534, 0644, "CURED"},
        {"user, own file without write", Nobody, "scan", 65534, 0444, "INFECTED"},
        {"user, anybody's file", Nobody, "scan", 0, 0666, "CURED"},
        {"user, root's file he may not read", Nobody, "scan", 0, 0600, "SKIP\nObject skipped!\n"},
        {"user by path, root's file he may not read", Nobody, "scanpath", 0, 0600, "SKIP\nObject skipped!\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string path = files / "object";
        const std::string content = VeltraTesting::EicarString();
        std::ofstream(path, std::ios::trunc) << content;
        ASSERT_EQ(::chown(path.c_str(), row.owner, row.owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        const std::string reply = ask(row.peer, std::string("fix#") + row.word + ":" + path);
        EXPECT_EQ(reply.substr(0, reply.find('\t')), row.state) << reply;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, row.state == "CURED" ? 0 : static_cast<off_t>(content.size()));
    }
}

} // namespace
