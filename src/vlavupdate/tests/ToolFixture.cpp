/*
 * Sets up an installation below a temporary root for each test and runs the real programs against
 * it. The suite's certificate authority must exist before the constructor, which lays out the
 * files, moves both signature folders behind links and points the tool at the test server. Tests
 * then describe an offer with bdSet or vlBaseFile and publish it with offerBd or offerVl, which
 * write into the scenario's shared script. runTool starts the update tool, while ask and info
 * question the scan server, so startScanServer has to come before them.
 */
#include "ToolFixture.h"

#include "DemoRoot.h"

#include "testing/EnvironmentScope.h"
#include "testing/Eventually.h"
#include "testing/VlSignatureKey.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace VlavupdateTesting {

// For the BD set the constructor puts the old version only into the folder name. The files laid
// down by PrepareRoot must report the same version, because tests compare it with the engine's
// answer.
const std::string OldBdVersion = "7.90001";
const std::string NewBdVersion = "7.90002";
const std::string OldVlVersion = "2026.12.01";
const std::string NewVlVersion = "2026.12.02";

// Shared by the tests of one suite and null outside it; the constructor dereferences it without a
// check.
VeltraTesting::TestCA* ToolFixture::ca = nullptr;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so an expected
// empty text does not prove that the file exists.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the byte order mark and then each character followed by a zero byte, which is right for
// ASCII only: "A" becomes FF FE 41 00.
std::string Utf16Le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

void ToolFixture::SetUpTestSuite()
{
    ca = new VeltraTesting::TestCA();
}

void ToolFixture::TearDownTestSuite()
{
    delete ca;
    ca = nullptr;
}

namespace {

// The installed folder `real` becomes the versioned folder `real` + `version` behind a link.
void versionFolder(const std::string& real, const std::string& version)
{
    const fs::path versioned = real + version;
    // The rename has to come first, because the link takes over the path it frees. The link's
    // target is relative, so it resolves beside the link: "bdav" points to "bdav7.90001".
    fs::rename(real, versioned);
    fs::create_directory_symlink(versioned.filename(), real);
}

} // namespace

ToolFixture::ToolFixture() : trust(*ca), server(*ca), scenario(server)
{
    const VeltraDemo::EnginePaths engines = VeltraDemo::BuiltEngines();
    VeltraDemo::PrepareRoot(root.path(), engines);
    // The usual assignment of the engine sections.
    root.writeFile("/etc/veltra/vlav.ini",
                   "EngineA.LibPath = " + engines.bdPlugin + "\nEngineB.LibPath = " + engines.vlavPlugin + "\n");
    // The built libraries are kept as bytes so that an offered set can ship a working core.
    bdCoreBytes = ReadText(engines.bdCore);
    vlavLibraryBytes = ReadText(engines.vlavLibrary);

    // The own engine's installed base file names its internal version for the dialogue.
    root.writeFile("/var/lib/veltra/vlav/basevl.ver",
                   vlBaseFile(OldVlVersion, ReadText(vlLink() + "/vlav.vdb"), 1200));
    versionFolder(bdLink(), OldBdVersion);
    versionFolder(vlLink(), OldVlVersion);

    root.writeFile("/etc/veltra/UseTestServer", ":" + std::to_string(server.port()) + "\n");
    root.writeFile("/sys/class/dmi/id/product_serial", "C02TEST0001\n");
    root.writeFile("/sys/class/dmi/id/product_uuid", "4C4C4544-0000-1000-8000-000000000001\n");
    // The tool's own settings: no real wait after a service restart in tests.
    root.writeFile("/etc/veltra/vlavupdate.properties", "ServiceRestart.WaitMilliSeconds = 0\n");
}

ToolFixture::~ToolFixture()
{
    // Runs before the members are destroyed, so the scan server has ended before its temporary
    // root goes away.
    if (scanServer)
        stopScanServer();
}

std::string ToolFixture::LinkTarget(const std::string& link)
{
    std::error_code error;
    // The status of the link itself is read, so a link whose folder is missing still gives its
    // target. A missing path or a real folder gives an empty string instead of an exception.
    if (!fs::is_symlink(fs::symlink_status(link, error)))
        return std::string();
    return fs::read_symlink(link, error).string();
}

std::string ToolFixture::VlDatabase(const std::string& version, const std::string& extraLines)
{
    // The date is the same for every version, and extraLines must bring its own line breaks.
    return "VLAVDB\nVersion=" + version + "\nDate=2026-12-01T06:00:00Z\n" + extraLines;
}

std::string ToolFixture::vlBaseFile(const std::string& version, const std::string& database, int internalVersion,
                                    int minimum) const
{
    VeltraTesting::TempDir scratch;
    std::ofstream(scratch / "vlav.vdb", std::ios::binary) << database;
    // The key is computed from a file and the version, hence the scratch copy. A database that
    // differs by one byte from the text given here no longer fits the base file.
    const std::string key = VeltraTesting::VlSignatureKey({scratch / "vlav.vdb"}, version);
    return "[BASE]\nVersion=" + version + "\nKey=" + key + "\nSignatures=1\nInternalVersion=" +
           std::to_string(internalVersion) + "\nFilePrefix=VLAV_\nDiffUpdateMinVersion=" + std::to_string(minimum) +
           "\n";
}

FileList ToolFixture::bdSet(const std::string& version, const std::string& signatures, const std::string& coreIni) const
{
    VeltraTesting::TempDir scratch;
    std::ofstream(scratch / "signatures.dat", std::ios::binary) << signatures;
    const std::string key = VeltraTesting::VlSignatureKey({scratch / "signatures.dat"}, version);
    // signatures.dat stays first, because tests change element 0 to spoil the download.
    FileList files{{"signatures.dat", signatures},
                   {"vlupflst.txt", Utf16Le("signatures.dat\r\n")},
                   {"basebd.ver", "[BASE]\nVersion=" + version + "\nKey=" + key + "\n"},
                   {"bdcore.so", bdCoreBytes}};
    // Without settings the file is left out of the set altogether, rather than offered empty.
    if (!coreIni.empty())
        files.push_back({"bdcore.ini", coreIni});
    return files;
}

void ToolFixture::offerBd(const FileList& files)
{
    scenario.configure([&](UpdateServerScenario::Script& s) {
        s.listNames = {"upfilessha.xml.zip"};
        s.files = files;
    });
}

void ToolFixture::offerVl(const FileList& baseList, const std::map<std::string, FileList>& lists)
{
    scenario.configure([&](UpdateServerScenario::Script& s) {
        s.listNames = {"upfilessha.xml.zip"};
        // Renders a list through a temporary script and stores it under its name, then stores the
        // files beside it. File names share one space across lists, so a later list replaces an
        // earlier file of the same name. The list is made from the whole entries, while a served
        // value, when set, replaces the content in delivery.
        auto addList = [&s](const std::string& name, const FileList& files) {
            UpdateServerScenario::Script list;
            list.files = files;
            s.documents[name] = UpdateServerScenario::ListDocument(list);
            for (const auto& file : files)
                s.documents[file.name] = file.served.value_or(file.content);
        };
        addList("upfilessha.xml", baseList);
        for (const auto& [name, files] : lists)
            addList(name, files);
    });
}

void ToolFixture::startScanServer()
{
    scanServer = std::make_unique<ChildProcess>(VLAVSERVER_PROGRAM, std::vector<std::string>{},
                                                root("/scanserver.out"), root("/scanserver.err"));
    const std::string socket = Veltra::SystemPath("/var/run/veltra/avsock");
    const VeltraTesting::Deadline deadline(std::chrono::seconds(30));
    while (!deadline.Passed()) {
        VELTRA::Socket probe;
        // The socket file alone is not enough; a successful connection shows that the server is
        // listening.
        if (fs::exists(socket) && probe.Connect(socket) == 0)
            return;
        // A server that has already exited is reported at once with its error output, instead of
        // after the 30 seconds.
        ASSERT_TRUE(scanServer->running()) << ReadText(root("/scanserver.err"));
        // Waiting for another process to open its socket: nothing to be woken by.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the scan server did not open its socket";
}

void ToolFixture::stopScanServer()
{
    scanServer->signal(SIGTERM);
    scanServer->wait();
    // Dropping the process object tells the destructor that nothing is left to stop.
    scanServer.reset();
}

std::string ToolFixture::ask(const std::string& request) const
{
    // Bounded, so that a test fails rather than hangs.
    VELTRA::AVClientSocket client(Veltra::SystemPath("/var/run/veltra/avsock"), Poco::Timespan(0));
    client.SetTimeouts(Poco::Timespan(20, 0));
    return client.SendReceive(request, false);
}

std::string ToolFixture::info(const std::string& request, const std::string& key) const
{
    std::istringstream lines(ask(request));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first colon, so later colons stay in the value. For example, "Version :
        // 7.2.2" yields "7.2.2" for the key "Version". The first matching line wins, and a missing
        // key gives an empty string.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        auto trim = [](std::string text) {
            // For blank text both searches find nothing, and the two erasures then leave an empty
            // string.
            text.erase(0, text.find_first_not_of(" \t"));
            text.erase(text.find_last_not_of(" \t\r") + 1);
            return text;
        };
        if (trim(line.substr(0, colon)) == key)
            return trim(line.substr(colon + 1));
    }
    return std::string();
}

ToolFixture::Run ToolFixture::runTool(const std::vector<std::string>& args, const std::string& credentials) const
{
    // Declared outside the condition so that the variable stays set until the tool has ended.
    // Empty credentials set no variable, which is how tests run the tool without an account.
    std::unique_ptr<VeltraTesting::EnvironmentScope> handedOver;
    if (!credentials.empty())
        handedOver =
            std::make_unique<VeltraTesting::EnvironmentScope>(VELTRA::ChildCredentials::VariableName, credentials);
    Run run;
    run.status = RunProgram(VLAVUPDATE_PROGRAM, args, root.path(), run.out, run.err);
    return run;
}

std::vector<std::string> ToolFixture::daemonArguments(const std::string& engine) const
{
    // Encrypted=on belongs with daemonCredentials, whose values are scrambled; the two must be
    // changed together.
    return {"--Encrypted=on", "--Language=ENG", engine};
}

std::string ToolFixture::daemonCredentials() const
{
    return VELTRA::ChildCredentials::Encode({{"Username", VELTRA::UglyCryptor::Encrypt("customer")},
                                             {"Password", VELTRA::UglyCryptor::Encrypt("secret-password")}});
}

} // namespace VlavupdateTesting
