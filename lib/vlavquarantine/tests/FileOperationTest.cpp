#include "vlavquarantine/FileOperation.h"
#include "vlavquarantine/Quarantine.h"
#include "vlavquarantine/RC4Obfuscator.h"

#include "QuarantineTestSupport.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <gtest/gtest.h>

namespace {

using namespace QuarantineTesting;
using VELTRA::FileOperation;
using VELTRA::Requester;
using Server = VeltraTesting::TestScanServer;
using Answer = Server::Answer;

class FileOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "the file actions are the root daemon's; owners can only be set as root";
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    }

    FileOperation Operation(const Requester& requester = Requester::Root())
    {
        return FileOperation(folder, requester, socket);
    }

    // The scan server's three answers to a cure: new profile, settings, scan.
    void ScriptCure(Server& server, const std::string& scanReply)
    {
        server.script(Answer::Reply, "OK\n");
        server.script(Answer::Reply, "OK\n");
        server.script(scanReply.empty() ? Answer::Close : Answer::Reply, scanReply);
    }

    VeltraTesting::TempDir dir;
    std::string folder = dir / "var/qpath/";
    std::string home = dir / "home";
    std::string socket = dir / "avsock";
    VeltraTesting::LogCapture log{std::vector<std::string>{"AVClient.FileOperation", "Quarantine"}};
};

TEST_F(FileOperationTest, MoveCreatesTheFolderAndHandsBackTheContentPath)
{
    // Something that is not a folder lies where the quarantine belongs.
    ASSERT_EQ(::mkdir((dir / "var").c_str(), 0755), 0);
    WriteFile(dir / "var/qpath", "not a folder");
    std::string file = home + "/virus";
    WriteFile(file, "infected");
    EXPECT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "SOD-1"));
    EXPECT_EQ(file, folder + VELTRA::RC4Obfuscator().md5Hash("SOD-1" + home + "/virus"));
    EXPECT_TRUE(S_ISDIR(Status(dir / "var/qpath").st_mode));
    EXPECT_EQ(Status(dir / "var/qpath").st_mode & 07777, 0755u);
    EXPECT_FALSE(Exists(home + "/virus"));

    // A missing file: false, and still a content path (of an entry that does not exist).
    std::string missing = home + "/missing";
    EXPECT_FALSE(Operation().execMoveToQuarantine(missing, "EICAR", "SOD-1"));
    EXPECT_EQ(missing, folder + VELTRA::RC4Obfuscator().md5Hash("SOD-1" + home + "/missing"));
    EXPECT_FALSE(Exists(missing));

    std::string any = home + "/x";
    EXPECT_FALSE(FileOperation("", Requester::Root()).execMoveToQuarantine(any, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains("Path to quarantinePathCheck not configured"));
}

TEST_F(FileOperationTest, CopyChecksTheFileFirst)
{
    std::string folderPath = home;
    EXPECT_FALSE(Operation().execCopyToQuarantine(folderPath, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains(home + " is not regular file"));

    std::string readOnly = home + "/ro";
    WriteFile(readOnly, "data", 0444, 0, 0);
    EXPECT_FALSE(Operation(Requester::User(65534)).execCopyToQuarantine(readOnly, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains(home + "/ro can not be written to or modified"));
    readOnly = home + "/ro"; // the failed copy named its content path too
    EXPECT_TRUE(Operation().execCopyToQuarantine(readOnly, "EICAR", "SOD-1"));
    EXPECT_EQ(ReadFile(home + "/ro"), "data");
    EXPECT_TRUE(Exists(readOnly)); // now the content path

    std::string missing = home + "/missing";
    EXPECT_FALSE(Operation().execCopyToQuarantine(missing, "EICAR", "SOD-1"));
    EXPECT_TRUE(log.contains("File " + home + "/missing does not exist"));
}

TEST_F(FileOperationTest, DeletesOnlyRegularFilesTheRequesterMayWrite)
{
    const std::string victim = dir / "victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), (home + "/link").c_str()), 0);
    WriteFile(home + "/root-file", "x", 0644, 0, 0);
    WriteFile(home + "/file", "x");
    EXPECT_FALSE(Operation().execDeleteFile(home + "/link"));
    EXPECT_FALSE(Operation().execDeleteFile(home));
    EXPECT_FALSE(Operation().execDeleteFile(home + "/missing"));
    EXPECT_FALSE(Operation(Requester::User(65534)).execDeleteFile(home + "/root-file"));
    EXPECT_TRUE(Exists(home + "/link"));
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_TRUE(Exists(home + "/root-file"));
    EXPECT_TRUE(Operation().execDeleteFile(home + "/file"));
    EXPECT_FALSE(Exists(home + "/file"));
    EXPECT_TRUE(log.contains("* file " + home + "/file was removed successfully "));
}

TEST_F(FileOperationTest, DeletesEntriesInsideTheFolderOnly)
{
    std::string file = home + "/virus";
    WriteFile(file, "infected");
    ASSERT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "job-7"));
    const std::string name = file.substr(folder.size());
    WriteFile(dir / "outside", "keep");
    WriteFile(dir / "outside.ifo", "FileName=/x\n");

    std::string profile;
    for (const std::string& path : {dir / "outside", folder + "../../outside", folder + "../qpath/../../outside",
                                    std::string("outside"), folder}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Operation().execDeleteFileInQuarantine(path, profile));
    }
    EXPECT_TRUE(Exists(dir / "outside"));
    EXPECT_TRUE(Exists(dir / "outside.ifo"));
    EXPECT_TRUE(Exists(file));

    // Another user may not delete root's entry.
    EXPECT_FALSE(Operation(Requester::User(65534)).execDeleteFileInQuarantine(file, profile));
    EXPECT_TRUE(Exists(file + ".ifo"));

    // A path that climbs out and back in names the same entry.
    EXPECT_TRUE(Operation().execDeleteFileInQuarantine(folder + "../qpath/./" + name, profile));
    EXPECT_EQ(profile, "job-7");
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(file + ".ifo"));

    // The information file goes even when the content cannot.
    ASSERT_EQ(::mkdir((folder + "abc").c_str(), 0755), 0);
    WriteFile(folder + "abc.ifo", "FileName=/x\nProfileID=SOA-1\n");
    EXPECT_FALSE(Operation().execDeleteFileInQuarantine(folder + "abc", profile));
    EXPECT_EQ(profile, "SOA-1");
    EXPECT_FALSE(Exists(folder + "abc.ifo"));
    EXPECT_TRUE(log.contains("target file " + folder + "abc"));
}

TEST_F(FileOperationTest, RestoresByBareNameOrFullPath)
{
    for (bool bare : {true, false}) {
        std::string file = home + "/virus";
        WriteFile(file, "infected", 0640, 1234, 5678);
        ASSERT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "SOA-501"));
        std::string profile;
        const std::string name = bare ? file.substr(folder.size()) : file;
        EXPECT_TRUE(Operation().execRestoreFromQuarantine(name, profile));
        EXPECT_EQ(profile, "SOA-501");
        EXPECT_EQ(ReadFile(home + "/virus"), "infected");
        EXPECT_EQ(Status(home + "/virus").st_uid, 1234u);
        EXPECT_TRUE(log.contains("File " + name + " successfully moved back from quarantine"));
    }
    std::string profile;
    EXPECT_FALSE(Operation().execRestoreFromQuarantine(folder + "0000", profile));
    EXPECT_TRUE(log.contains("Failed to move " + folder + "0000 back from quarantine"));
    EXPECT_FALSE(Operation().execRestoreFromQuarantine("", profile));
    EXPECT_TRUE(log.contains("qpath or filepath not set"));
}

TEST_F(FileOperationTest, CureKeepsACopyUntilTheScanServerCured)
{
    struct Case {
        const char* title;
        std::string scanReply;
        bool cured;
    } cases[] = {
        {"cured", "CURED\tEngineA : FILE : EICAR-Test-File", true},
        {"still infected", "INFECTED\tEngineA : FILE : EICAR-Test-File", false},
        {"no answer", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Server server(socket);
        ScriptCure(server, c.scanReply);
        std::string file = home + "/virus";
        WriteFile(file, "infected");
        std::string virus = "EICAR-Test-File";
        std::string profile = "SOD-1";
        const std::map<std::string, std::string> parameters{{"common.Disinfect", "0"}, {"common.Engines", "0"}};
        EXPECT_EQ(Operation().execCureFile(parameters, file, virus, profile), c.cured);

        const auto exchanges = server.exchanges(3);
        ASSERT_EQ(exchanges.size(), 3u);
        EXPECT_NE(exchanges[1].request.find("common.Disinfect=1"), std::string::npos) << exchanges[1].request;
        EXPECT_NE(exchanges[2].request.find(home + "/virus"), std::string::npos) << exchanges[2].request;
        EXPECT_EQ(Exists(home + "/virus"), c.cured);
        EXPECT_EQ(file, folder + VELTRA::RC4Obfuscator().md5Hash("SOD-1" + home + "/virus"));
        EXPECT_EQ(Exists(file) && Exists(file + ".ifo"), !c.cured);
        ::unlink(file.c_str());
        ::unlink((file + ".ifo").c_str());
        ::unlink((home + "/virus").c_str());
    }
}

TEST_F(FileOperationTest, CureRestoreRestoresOnlyWhatWasCured)
{
    for (bool cured : {false, true}) {
        SCOPED_TRACE(cured);
        Server server(socket);
        ScriptCure(server, cured ? "CURED\tEngineA : FILE : EICAR" : "INFECTED\tEngineA : FILE : EICAR");
        std::string file = home + "/virus";
        WriteFile(file, "infected");
        ASSERT_TRUE(Operation().execMoveToQuarantine(file, "EICAR", "SOD-1"));
        std::string profile;
        EXPECT_EQ(Operation().execCureFileRestoreFromQuarantine({{"common.Disinfect", "1"}}, file, profile), cured);
        EXPECT_EQ(profile, "SOD-1");
        const auto exchanges = server.exchanges(3);
        ASSERT_EQ(exchanges.size(), 3u);
        EXPECT_NE(exchanges[2].request.find(file + ".tmp"), std::string::npos) << exchanges[2].request;
        EXPECT_FALSE(Exists(file + ".tmp"));
        EXPECT_EQ(Exists(home + "/virus"), cured);
        EXPECT_EQ(Exists(file), !cured);
        if (!cured) {
            Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> info(
                new Poco::Util::PropertyFileConfiguration(file + ".ifo"));
            EXPECT_EQ(info->getInt("Error"), 4);
            std::string ignored;
            ASSERT_TRUE(Operation().execDeleteFileInQuarantine(file, ignored));
        }
    }
}

} // namespace
