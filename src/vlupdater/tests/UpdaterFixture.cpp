/*
 * Builds one updater installation per test and runs the linked program against a loopback server.
 * The constructor links the program into the temporary root, writes its configuration and prepares
 * two manifests; a test then scripts the server through offerComponentUpdate() and starts the
 * program through run(). Both the server and the environment of a run depend on the suite's shared
 * `ca`, which has to exist before the first fixture and outlive the last.
 */
#include "UpdaterFixture.h"

#include <filesystem>
#include <fstream>

namespace VlUpdaterTesting {

using VeltraTesting::UpdateServerScenario;

VeltraTesting::TestCA* UpdaterFixture::ca = nullptr;
const std::string UpdaterFixture::UpdaterId = "xx.veltra.vlupdater";
const std::string UpdaterFixture::ComponentId = "xx.veltra.av";

void UpdaterFixture::SetUpTestSuite()
{
    ca = new VeltraTesting::TestCA();
}

void UpdaterFixture::TearDownTestSuite()
{
    // Suites derived from this class share the static pointer, so it is reset and the next
    // SetUpTestSuite() starts from null.
    delete ca;
    ca = nullptr;
}

// Members are built in the order the header declares them: `root` before `tools`, `server` before
// the two scenarios that take it, and `package` before the body hashes it.
UpdaterFixture::UpdaterFixture() : server(*ca), updateServer(server), hqs(server), tools(root("/tools"))
{
    std::filesystem::create_directories(root("/opt/veltra/bin"));
    std::filesystem::create_symlink(VLUPDATER_PROGRAM, program());
    writeConfig();
    packageSha = UpdateServerScenario::Sha256Hex(package);
    // The digest is 64 filler characters: this entry names the version that offerComponentUpdate()
    // marks as installed, and no vlupdater.pkg is put on the server.
    updaterManifest = ManifestFor({{"vlupdater.pkg", UpdaterId, std::string(64, 'a'), "1.0.157"}});
    componentManifest = ManifestFor({{"av.pkg", ComponentId, packageSha, "2.0"}}, true);
}

void UpdaterFixture::writeConfig(const std::string& extra) const
{
    // `extra` follows a newline directly, so it needs none in front.
    root.writeFile("/opt/veltra/Config/vlupdater.ini",
                   "UpdateServerAddress = " + server.url() + "\n"
                   "logging.loggers.root.channel = log\n"
                   "logging.loggers.root.level = debug\n"
                   "logging.channels.log.class = FormattingChannel\n"
                   "logging.channels.log.channel = file\n"
                   "logging.channels.log.formatter.class = PatternFormatter\n"
                   "logging.channels.log.formatter.pattern = %H:%M:%S.%i [%P] %p %s: %t\n"
                   "logging.channels.file.class = FileChannel\n"
                   "logging.channels.file.path = " + root("/var/log/veltra/vlupdater.log") + "\n" + extra);
}

UpdaterRun UpdaterFixture::run(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment,
                               const std::vector<std::string>& prefix, const UpdaterInterrupt* interrupt)
{
    std::map<std::string, std::string> all = ca->environment();
    all["PATH"] = tools.pathWithTools();
    all["HOME"] = root("/home/user");
    // Applied last, so a test's values win even over PATH and HOME.
    for (const auto& [name, value] : environment)
        all[name] = value;
    // Shared by all tests of the process, so each run gets its own error file: updater1.err, then
    // updater2.err.
    static int counter = 0;
    return RunUpdaterProgram(program(), arguments, all, root("/updater" + std::to_string(++counter) + ".err"), prefix,
                             interrupt);
}

void UpdaterFixture::offerComponentUpdate()
{
    updateServer.configure([&](UpdateServerScenario::Script& s) {
        s.infoResult = 0;
        s.version = "2.0";
        s.downloadUri = "//%host%/files/";
        s.shaDataDownloadUri = "//%host%/sha/";
        s.documents = {{"vlupdater.xml", updaterManifest}, {"updatefiles.xml", componentManifest}};
        // These are the bytes `packageSha` was computed from, so the package matches its manifest
        // entry.
        s.files = {UpdateServerScenario::File("av.pkg", package)};
    });
    hqs.configure([&](VeltraTesting::HqsProgramUpdateScenario::Script& s) {
        s.files = {{"vlupdater.xml", updaterManifest}, {"updatefiles.xml", componentManifest}, {"av.pkg", package}};
        // Must equal the token after "Bearer " in the hqs.cfg written below.
        s.validToken = "hqs-token";
        s.issuedToken = "renewed-token";
    });
    root.writeFile("/etc/veltra/hqs.cfg", "Token=Bearer hqs-token\nAccessKey=access-key\nMachineGUID=machine-guid\n"
                                         "Hostname=host-1\nClientType=3\nHQSPackageID=package-7\n");
    // Equal to the version in the updater manifest, while the component is at 1.0 against an
    // offered 2.0: one update is pending.
    tools.setInstalled(UpdaterId, "1.0.157");
    tools.setInstalled(ComponentId, "1.0");
}

} // namespace VlUpdaterTesting
