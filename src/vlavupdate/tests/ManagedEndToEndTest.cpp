// A managed machine: the real vlavupdate in management-server mode takes the signatures
// from the test server playing the management server's update-file service (same test
// server, TLS with the test CA, the token from the connection file).
#include "ToolFixture.h"

#include "testing/HqsUpdateFilesScenario.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace VlavupdateTesting {
namespace {

using VeltraTesting::HqsUpdateFilesScenario;

// The one test server answers both as the management server and under any other path, so its
// request log shows every request that reached it, whichever service it was meant for.
class ManagedMachine : public ToolFixture {
protected:
    // The server member comes from the base class, so it is already constructed when the scenario
    // attaches to it here.
    ManagedMachine() : hqs(server)
    {
        // The file stores the token with its "Bearer " prefix, while the scenario below is given
        // the bare token. Change both together, or the list request is no longer authorised.
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + server.authority() +
                                                  "\nMachineGUID = guid-1\nAccessKey = key-1\nToken = Bearer token-1\n");
        hqs.configure([](HqsUpdateFilesScenario::Script& s) { s.requiredToken = "token-1"; });
    }

    // The files of a set as the management server lists them, below two folders.
    void offer(const FileList& files, const std::string& folders, const std::string& badCrcFor = std::string())
    {
        // Each call replaces the file list but leaves the other script fields, such as the
        // required token, as they were.
        hqs.configure([&](HqsUpdateFilesScenario::Script& s) {
            s.files.clear();
            for (const auto& file : files) {
                HqsUpdateFilesScenario::File listed{folders + file.name, file.content};
                // The default empty name matches no named file, so a sum is falsified only when a
                // test asks for it.
                if (file.name == badCrcFor)
                    listed.listedCrc = "1";
                s.files.push_back(listed);
            }
        });
    }

    // Nothing went to the maker's update servers.
    void expectNoUpdateServerRequest()
    {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. An empty log passes too, so callers also check what was requested.
        for (const auto& request : server.requests())
            EXPECT_EQ(request.path.rfind("/veltra/hqs/api/linux/update/", 0), 0u) << request.path;
    }

    HqsUpdateFilesScenario hqs;
};

TEST_F(ManagedMachine, BdSignaturesComeFromTheManagementServer)
{
    startScanServer();
    offer(bdSet(NewBdVersion, "BD signatures from the management server", "Version=7.2.3\n"), "bd/linux/");

    const Run run = runTool({"--HQSUpdate=on", "EngineA"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The link target is relative, just the name of the versioned folder beside the link.
    EXPECT_EQ(LinkTarget(bdLink()), "bdav" + NewBdVersion);
    EXPECT_EQ(info("baseinfo:EngineA", "Version"), NewBdVersion);
    EXPECT_EQ(info("coreinfo:EngineA", "Version"), "7.2.3");
    const auto requests = server.requestsTo(HqsUpdateFilesScenario::FileInfosPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(HqsUpdateFilesScenario::decodeRequest(requests[0]).update_type(), 18);
    EXPECT_EQ(server.countTo(HqsUpdateFilesScenario::FilesPath + "bd/linux/signatures.dat"), 1u);
    // The set lists this file as well, but its installed copy already matches, so it is not
    // downloaded.
    EXPECT_EQ(server.countTo(HqsUpdateFilesScenario::FilesPath + "bd/linux/bdcore.so"), 0u) << "unchanged files stay";
    expectNoUpdateServerRequest();
}

// The list offers VLAV_1210.vdb, the session stores it as VLAV.vdb, and the installed folder must
// end up with the lower-case vlav.vdb alone.
TEST_F(ManagedMachine, OwnEngineDatabaseTakesItsFixedName)
{
    startScanServer();
    const std::string database = VlDatabase(NewVlVersion, "SIG VLTest.Managed VLTEST-MANAGED\n");
    offer({{"basevl.ver", vlBaseFile(NewVlVersion, database, 1210)}, {"VLAV_1210.vdb", database}}, "vl/linux/");

    const Run run = runTool({"--HQSUpdate=on", "EngineB"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LinkTarget(vlLink()), "vlav" + NewVlVersion);
    EXPECT_EQ(ReadText(vlLink() + "/vlav.vdb"), database);
    EXPECT_FALSE(fs::exists(vlLink() + "/VLAV.vdb"));
    EXPECT_TRUE(fs::exists(vlLink() + "/vlav.so")) << "the installed engine library was carried over";
    EXPECT_EQ(info("coreinfo:EngineB", "DBase"), NewVlVersion);
    expectNoUpdateServerRequest();
}

TEST_F(ManagedMachine, FileWithAWrongSumIsDeletedAndTheInstalledSetStays)
{
    startScanServer();
    offer(bdSet(NewBdVersion, "BD signatures from the management server", ""), "bd/linux/", "signatures.dat");

    const Run run = runTool({"--HQSUpdate=on", "EngineA"});
    EXPECT_EQ(run.out, "5705");
    // An exit status has only eight bits: 5705 - 22 * 256 = 73. The full code is printed on
    // standard output.
    EXPECT_EQ(run.status, 5705 & 0xFF) << run.err;
    EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
    // The version is appended to the link path without a separator, which gives the path of the
    // versioned folder itself.
    EXPECT_FALSE(fs::exists(bdLink() + NewBdVersion));
    // The old file of that name stays in the work folder; the refused download is gone.
    EXPECT_EQ(ReadText(root("/var/lib/bdav_upd/signatures.dat")), ReadText(bdLink() + "/signatures.dat"));
    EXPECT_EQ(info("baseinfo:EngineA", "Version"), OldBdVersion);
    EXPECT_THAT(ask("engines"), testing::HasSubstr("EngineA"));
}

// A list of more entries than a set has, also one of 16 Mi empty entries in 32 MiB, is
// refused before it is decoded: nothing is fetched and the run fails with 5705.
TEST_F(ManagedMachine, AListOfMoreEntriesThanASetHasIsRefusedBeforeItIsDecoded)
{
    FileList many = bdSet(NewBdVersion, "BD signatures from the management server", "");
    // The loop is bound to the list size, not to i, so it ends at 4097 entries, one above the
    // limit, however many files the set starts with.
    for (int i = 0; many.size() <= 4096; ++i)
        many.push_back({"filler-" + std::to_string(i) + ".dat", "seventeen bytes!!"});
    // UpdateFileInfosResp.file_infos, each entry empty.
    std::string empty;
    // Each entry is a tag byte (field 3, length-delimited) and a zero length. The explicit 2 is
    // needed because the literal contains a null byte.
    for (int i = 0; i < 16 * 1024 * 1024; ++i)
        empty.append("\x1a\x00", 2);
    // The raw answer has to come second: offer() does not reset rawAnswer, so a raw answer set
    // first would still be in the script for the 4097 files.
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "16 Mi empty entries" : "4097 files");
        // Without this the second pass would also count the list request of the first.
        server.clearRequests();
        if (raw)
            hqs.configure([&](HqsUpdateFilesScenario::Script& s) { s.rawAnswer = empty; });
        else
            offer(many, "bd/linux/");
        const Run run = runTool({"--HQSUpdate=on", "EngineA"});
        EXPECT_EQ(run.out, "5705");
        EXPECT_EQ(run.status, 5705 & 0xFF) << run.err.substr(0, 3000);
        EXPECT_THAT(run.err, testing::HasSubstr("Update file list received from HQS refused: more than 4096 entries of "
                                                "Veltra.ZizaDedud.Business.Server.Service.Protobuf.Linux."
                                                "UpdateFileInfosResp.file_infos"));
        // A refused list is not requested again.
        EXPECT_EQ(server.countTo(HqsUpdateFilesScenario::FileInfosPath), 1u);
        for (const auto& request : server.requests())
            EXPECT_EQ(request.path.rfind(HqsUpdateFilesScenario::FilesPath, 0), std::string::npos) << request.path;
        EXPECT_EQ(LinkTarget(bdLink()), "bdav" + OldBdVersion);
    }
}

TEST_F(ManagedMachine, MissingIdentityStopsBeforeAnyRequest)
{
    // This overwrites the fixture's connection file with one that lacks only the Token line.
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + server.authority() + "\nMachineGUID = guid-1\nAccessKey = key-1\n");
    const Run run = runTool({"--HQSUpdate=on", "EngineA"});
    EXPECT_EQ(run.out, "-1");
    // The low eight bits of -1 are 255.
    EXPECT_EQ(run.status, 255);
    EXPECT_THAT(run.err, testing::HasSubstr("Token of this machine is not set"));
    EXPECT_TRUE(server.requests().empty());
    // The work folder does not exist either, so the identity is checked before the folder is
    // prepared.
    EXPECT_FALSE(fs::exists(root("/var/lib/bdav_upd")));
}

} // namespace
} // namespace VlavupdateTesting
