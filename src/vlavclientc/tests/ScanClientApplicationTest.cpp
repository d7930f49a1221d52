/*
 * Runs the client inside the test process against a fake scan server that listens on a socket
 * below a temporary root. The fixture points the profile manager at that root, because the client
 * learns the socket path from the default profile. Tests create files, start the server if one is
 * wanted, call run and then compare the exit status, both output streams and the requests the
 * server received.
 */
#include "vlavclientc/ScanClientApplication.h"

#include "testing/FakeScanServer.h"
#include "testing/TempRoot.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using VeltraTesting::FakeScanServer;

using testing::ElementsAreArray;
using testing::HasSubstr;
using VELTRA::ScanClientApplication;

namespace {

const std::string CleanLine = "OK";
// The parts between " : " are engine, object name and virus. The name "/x" is deliberately not the
// path of a test file, so expectations show which of the two was printed.
const std::string InfectedLine = "INFECTED\tEngineA : /x : EICAR-Test-File";

// The status starts at -1, which no test expects, so an unset outcome cannot pass for success.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ScanClient : public testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile("/etc/veltra/vlav.ini", "");
        // The profile manager is a singleton and outlives the test. It is pointed at the file just
        // written, and TearDown resets it so that the next test does not inherit this root.
        VELTRA::ProfileManager::instance().reset(Veltra::SystemPath("/etc/veltra/vlav.ini"));
        socketPath = Veltra::SystemPath("/var/run/veltra/avsock");
        files = root("/data");
        std::filesystem::create_directories(files);
    }
    void TearDown() override { VELTRA::ProfileManager::instance().reset(); }

    void write(const std::string& name, const std::string& content = "x")
    {
        // Names are relative to the data folder and may contain folders of their own, such as
        // "tree/sub/deep.bin".
        std::filesystem::create_directories(std::filesystem::path(files + "/" + name).parent_path());
        // The temporary stream closes at the end of the statement, so the content is in the file
        // before the client runs.
        std::ofstream(files + "/" + name) << content;
    }

    // Runs the program with the given arguments (after the command name).
    Outcome run(std::vector<std::string> args)
    {
        // RunScanClient expects the program name first, as in argv; the banner prints it too.
        args.insert(args.begin(), "vlavclientc");
        std::ostringstream out;
        std::ostringstream err;
        Outcome result;
        // 0 seconds and 1000 microseconds: a pause of one millisecond keeps the tests without a
        // server short.
        result.status = VELTRA::RunScanClient(args, out, err, Poco::Timespan(0, 1000));
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // A server whose reply depends on the file named in the request: "infected" in the
    // name gives a detection, "skip" the skip message, "silent" no reply, else clean.
    std::unique_ptr<FakeScanServer> startServer()
    {
        // The words are looked for in the whole request, folders included, and the first match
        // decides. A test folder with "skip" in its name would change the reply for every file in
        // it.
        return std::make_unique<FakeScanServer>(socketPath, [](const std::string& request) -> std::string {
            if (request.find("infected") != std::string::npos)
                return InfectedLine;
            if (request.find("skip") != std::string::npos)
                return "SKIP\nObject skipped!\n";
            if (request.find("silent") != std::string::npos)
                return "";
            // rfind with position 0 is a test for the start of the string, which covers
            // "scan:/a.txt" and "scanboot"; "#scan" covers requests with a profile, such as
            // "default#scan:/a.txt". "statistics" matches neither and is echoed.
            if (request.rfind("scan", 0) == 0 || request.find("#scan") != std::string::npos)
                return CleanLine;
            return "reply to " + request;
        });
    }

    VeltraTesting::TempRoot root;
    std::string socketPath;
    std::string files;
};

TEST_F(ScanClient, UsageErrorsExitWith64)
{
    // No argument at all, and one empty argument: main refuses both before it looks for a server.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {""}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 64);
        // The revision is the build's, as the scan server's own version text carries it.
        EXPECT_THAT(r.err, HasSubstr(std::string("Running: vlavclientc (v15.5.1553-") + VELTRA_BUILD_ID + ")"));
        EXPECT_THAT(r.err, HasSubstr("\nInvalid command: see man:vlavclientc(1)\n"));
        EXPECT_EQ(r.out, "");
    }
}

// Both command lines fail while options are parsed, the second because "-s" may be given only
// once. The server runs just to show that no request was sent.
TEST_F(ScanClient, BadOptionsExitWith78)
{
    write("a.txt");
    auto server = startServer();
    EXPECT_EQ(run({"--nosuchoption", files + "/a.txt"}).status, 78);
    EXPECT_EQ(run({"-s", "-s", files + "/a.txt"}).status, 78);
    EXPECT_TRUE(server->requests().empty());
}

// Which request lines each kind of argument sends, in which order.
TEST_F(ScanClient, SendsOneRequestPerFileInOrder)
{
    // b.txt is created before a.txt, so the expected order can only come from the sorting in the
    // client.
    write("b.txt");
    write("a.txt");
    write("c.log");
    write("tree/.hidden");
    write("tree/sub/deep.bin");
    // The link points to an existing file, yet the expected requests for the folder leave it out:
    // the walk does not follow links.
    std::filesystem::create_symlink(files + "/a.txt", files + "/tree/link");
    const std::string f = files;
    struct Case {
        std::string argument;
        std::vector<std::string> requests;
        int status = 0;
    } cases[] = {
        {f + "/a.txt", {"scan:" + f + "/a.txt"}},
        {f + "/*.txt", {"scan:" + f + "/a.txt", "scan:" + f + "/b.txt"}},
        {f + "/tree", {"scan:" + f + "/tree/.hidden", "scan:" + f + "/tree/sub/deep.bin"}},
        {"scan:" + f + "/a.txt", {"default#scan:" + f + "/a.txt"}},
        {"scan: " + f + "/a.txt |" + f + "/b.txt", {"default#scan:" + f + "/a.txt"}},
        {"other#scan:" + f + "/b.txt", {"other#scan:" + f + "/b.txt"}},
        {"scanpath:" + f + "/c.log", {"default#scanpath:" + f + "/c.log"}},
        {"scanboot", {"scanboot"}},
        {"default#scanboot:x", {"scanboot"}},
        {"statistics", {"statistics"}},
        // Nothing that exists: nothing is sent, and the run says so.
        {f + "/missing", {}, ScanClientApplication::ExitNoInput},
        {"scan: |" + f + "/a.txt", {}, ScanClientApplication::ExitNoInput},
    };
    // Each case gets a new server, so its request list holds this case alone. "default#scanboot:x"
    // arrives as plain "scanboot", because the client builds that request anew, whereas
    // "other#scan:" keeps its profile.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        auto server = startServer();
        const Outcome r = run({c.argument});
        EXPECT_EQ(r.status, c.status) << r.err;
        auto sent = server->requests();
        // The walk order of a folder is the file system's; compare those as sets.
        if (c.argument == f + "/tree")
            std::sort(sent.begin(), sent.end());
        // Compares number and order as well, so a surplus request fails the case.
        EXPECT_THAT(sent, ElementsAreArray(c.requests));
    }
}

TEST_F(ScanClient, PrintsResultLinesAndSummary)
{
    write("clean.txt");
    write("infected.com");
    write("skip.dat");
    auto server = startServer();
    const Outcome r = run({"-s", files + "/*"});
    // Detections and errors do not change the status; only missing entries or missing replies do.
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr(files + "/clean.txt\tOK\n"));
    EXPECT_THAT(r.out, HasSubstr(files + "/infected.com\tINFECTED\tEngineA : /x : EICAR-Test-File\n"));
    // A reply that is no result line counts as an error.
    EXPECT_THAT(r.out, HasSubstr(files + "/skip.dat\tERROR\n"));
    // The match stops after the minutes, since the seconds differ from run to run.
    EXPECT_THAT(r.out, HasSubstr("\n========================================\n3 Files scanned.\n1 Viruses found.\n"
                                 "1 Errors.\nDuration : 00:00:"));
    // 42 is the rule of 40 characters plus two line feeds. The size is checked first, because
    // substr would throw on a shorter output.
    EXPECT_TRUE(r.out.size() > 42 && r.out.substr(r.out.size() - 42) == std::string(40, '=') + "\n\n");

    // A path that names nothing is no clean result: a line names it, it counts as an
    // error, and with nothing else there the status is 66.
    const Outcome missing = run({"-s", files + "/nothing-here"});
    EXPECT_EQ(missing.status, ScanClientApplication::ExitNoInput);
    EXPECT_EQ(missing.err, "cannot scan " + files + "/nothing-here: No such file or directory\n");
    // The summary appears although the status is 66: main prints it before it checks for missing
    // entries.
    EXPECT_THAT(missing.out, HasSubstr("0 Files scanned.\n0 Viruses found.\n1 Errors.\n"));
}

TEST_F(ScanClient, XmlDocumentsReplaceTheTextLines)
{
    write("clean.txt");
    write("infected.com");
    auto server = startServer();
    // "-v" is given as well, to show that XML output switches the text lines off. The argument is
    // the folder itself, so the files go through walkFolder.
    const Outcome r = run({"-x", "-v", files});
    EXPECT_EQ(r.status, 0);
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    EXPECT_THAT(r.out, HasSubstr(decl + "<object><filename>" + files +
                                 "/clean.txt</filename><status>0</status></object>\n"));
    EXPECT_THAT(r.out, HasSubstr(decl + "<object><filename>" + files +
                                 "/infected.com</filename><result><engine>EngineA</engine><name>/x</name>"
                                 "<virus>EICAR-Test-File</virus></result></object>\n"));
    EXPECT_THAT(r.out, testing::Not(HasSubstr("\tOK")));
}

TEST_F(ScanClient, ForwardedRequestPrintsTheReply)
{
    auto server = startServer();
    const Outcome r = run({"statistics"});
    EXPECT_EQ(r.status, 0);
    // Exact equality: the reply and one line feed, with no banner or summary around it.
    EXPECT_EQ(r.out, "reply to statistics\n");
}

// A server that is down, or a file left without a reply, is a failure of the run.
TEST_F(ScanClient, MissingRepliesAreFailures)
{
    write("a.txt");
    write("dir/one");
    write("dir/two");
    {
        // No server has been started yet. A single file ends the run at once, so the error stream
        // holds the message and nothing else.
        const Outcome single = run({files + "/a.txt"});
        EXPECT_EQ(single.status, ScanClientApplication::ExitUnavailable);
        EXPECT_EQ(single.err, ScanClientApplication::NoReplyText + "\n");

        const Outcome walk = run({"-s", files + "/dir"});
        EXPECT_EQ(walk.status, ScanClientApplication::ExitUnavailable);
        // Inside a folder the walk goes on, and each of the two files counts both as scanned and
        // as an error.
        EXPECT_THAT(walk.out, HasSubstr("2 Files scanned.\n0 Viruses found.\n2 Errors.\n"));
        EXPECT_THAT(walk.err, HasSubstr(ScanClientApplication::NoReplyText + "\n"));

        const Outcome forwarded = run({"pid"});
        EXPECT_EQ(forwarded.status, ScanClientApplication::ExitUnavailable);
        EXPECT_THAT(forwarded.err, HasSubstr(socketPath));

        // Without a server the boot scan ends as an empty reply, not as an exception, which would
        // give EXIT_SOFTWARE.
        EXPECT_EQ(run({"scanboot"}).status, ScanClientApplication::ExitUnavailable);
    }
    // Added only now, so that the counts above stay at two. Of the three files two are answered
    // and one is not, which is enough for ExitUnavailable.
    write("dir/silent");
    auto server = startServer();
    const Outcome partly = run({"-s", "-x", files + "/dir"});
    EXPECT_EQ(partly.status, ScanClientApplication::ExitUnavailable);
    EXPECT_THAT(partly.out, HasSubstr("3 Files scanned.\n0 Viruses found.\n1 Errors.\n"));
    // 101 is the status printed for the CONNECTIONERROR state that walkFolder sets for an
    // unanswered file.
    EXPECT_THAT(partly.out, HasSubstr("/dir/silent</filename><status>101</status>"));
}

} // namespace
