// Package selection, the passes over a manifest, the download folder and the installer
// command, and the launcher's run over them.
#include "Fakes.h"
#include "StandInTools.h"

#include "vlupdater/InstallerCommand.h"
#include "vlupdater/MachineFacts.h"
#include "vlupdater/PackageFolder.h"
#include "vlupdater/SoftwareInformation.h"
#include "vlupdater/UpdaterExceptions.h"

#include "testing/EnvironmentScope.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/UpdateServerScenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace VlUpdaterTesting {
namespace {

using VlUpdater::Update::UpdateFileInfo;
namespace E = VlUpdater::Update::Exception;

// Serves both as the checksum in a manifest and as the key under which the fake client finds the
// package, so the two have to come from the same content.
std::string sha(const std::string& content)
{
    return VeltraTesting::UpdateServerScenario::Sha256Hex(content);
}

// A package for Linux on x86_64 in which only the versions vary. An empty osMax sets no upper
// limit.
UpdateFileInfo machinePackage(const std::string& version, const std::string& osMin = "1.0",
                              const std::string& osMax = "")
{
    return {"p.pkg", "id", "", version, "Linux", osMin, osMax, "x86_64"};
}

TEST(PackageSelection, TakesOnlyNewerPackagesForThisMachine)
{
    // Declared first so that the system paths used by the selection lie in a temporary tree for as
    // long as it lives.
    VeltraTesting::TempRoot root;
    FakeClient* client = nullptr;
    FakeSelection selection(client, false);
    // The records of what is installed carry the machine's own system version in the field that
    // holds the minimum in a package.
    const UpdateFileInfo mac13{"", "id", "", "1.0", "Darwin", "13.1", "", "x86_64"};
    const UpdateFileInfo mac12{"", "id", "", "1.0", "Darwin", "12.6", "", "x86_64"};
    const UpdateFileInfo linux{"", "id", "", "1.0", "Linux", "6.1.0", "", "x86_64"};
    const UpdateFileInfo unknownVersion{"", "id", "", "1.0", "Linux", "", "", "x86_64"};
    // Versions are compared number by number, over as many numbers as the shorter one has. A
    // maximum of 12 therefore admits 12.6, since only 12 and 12 are compared, but not 13.1. In the
    // same way 1.2 equals 1.2.0 and is no update, while 1.10 is newer than 1.9 because 10 is more
    // than 9. An empty installed version is older than the 0.1 offered, but an empty system
    // version does not meet a minimum.
    const struct {
        const char* name;
        UpdateFileInfo package;
        UpdateFileInfo installed;
        bool expected;
    } cases[] = {
        {"the system's name in any case", {"p", "id", "", "2.0", "darwin", "10.15", "", "x86_64"}, mac13, true},
        {"another system", {"p", "id", "", "2.0", "Darwin", "1.0", "", "x86_64"}, linux, false},
        {"architecture exactly", {"p", "id", "", "2.0", "Darwin", "10.15", "", "X86_64"}, mac13, false},
        {"above the maximum", {"p", "id", "", "2.0", "Darwin", "10.15", "12", ""}, {"", "id", "", "1.0", "Darwin", "13.1", "", ""}, false},
        {"at the maximum over the shorter list", {"p", "id", "", "2.0", "Darwin", "10.15", "12", "x86_64"}, mac12, true},
        {"below the minimum", machinePackage("2.0", "6.2"), linux, false},
        {"no minimum", machinePackage("2.0", ""), linux, true},
        {"no known system version passes no minimum", machinePackage("2.0", "1.0"), unknownVersion, false},
        {"equal over the shorter list", machinePackage("1.2"), {"", "id", "", "1.2.0", "Linux", "6.1.0", "", "x86_64"}, false},
        {"numbers, not text", machinePackage("1.10"), {"", "id", "", "1.9", "Linux", "6.1.0", "", "x86_64"}, true},
        {"unknown installed version", machinePackage("0.1"), {"", "id", "", "", "Linux", "6.1.0", "", "x86_64"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selection.IsUpdateAvailable(c.package, c.installed), c.expected) << c.name;
}

TEST(PackageSelection, MachineVersionIsTheKernelsLeadingNumber)
{
    // Reading stops at the first character that cannot belong to a dotted number, here the hyphen
    // before 18.
    EXPECT_EQ(VlUpdater::MachineFacts::LeadingVersion("6.1.0-18-amd64"), "6.1.0");
    // A dot with no number after it is dropped, so that no empty last part takes part in
    // comparisons.
    EXPECT_EQ(VlUpdater::MachineFacts::LeadingVersion("5.15."), "5.15");
    EXPECT_EQ(VlUpdater::MachineFacts::LeadingVersion("-rc1"), "");
    // These are the facts of the machine that runs the test, so only what holds on every machine
    // is checked.
    const auto facts = VlUpdater::MachineFacts::Current();
    EXPECT_FALSE(facts.os.empty());
    EXPECT_NE(facts.osVersion, "N/A");
}

// Holds two selections over the same installed packages: one that installs, and one that only
// checks. Each has a client of its own, so what one fetches is not seen in the other.
class Passes : public ::testing::Test {
protected:
    Passes() : selection(client, false), checking(checkingClient, true)
    {
        // Both start from the same three packages at 1.0, so an offer of 2.0 is newer and one of
        // 1.0 is not.
        for (auto* s : {&selection, &checking})
            s->installed = {{"a", "1.0"}, {"b", "1.0"}, {"c", "1.0"}};
    }

    // A manifest of packages "a", "b", "c" at these versions (absent: not listed), each
    // package file naming its own id and version.
    void offer(FakeClient& target, const std::vector<std::pair<std::string, std::string>>& packages,
               const std::string& badName = "")
    {
        // Keeps the order of the argument, since the order of the packages decides which verdict
        // comes last and where a check stops.
        std::vector<ManifestPackage> listed;
        for (const auto& [id, version] : packages) {
            const std::string content = StandInPackage(id, version);
            // Contents add up over several offers, while the manifest is replaced. A test that
            // needs a failing download has to erase the content again.
            target.packagesBySha[sha(content)] = content;
            // The first character of badName picks the package that gets it: "a/b.pkg" goes to
            // package "a". An empty badName matches no id, so each file is named after its
            // package, as in "a.pkg".
            listed.push_back({id == badName.substr(0, 1) ? badName : id + ".pkg", id, sha(content), version});
        }
        target.manifests["m.xml"] = ManifestFor(listed);
    }

    // Declared before the selections, so it is set up before they are built and removed after
    // them.
    VeltraTesting::TempRoot root;
    // Filled in by the constructor of the selection, so it must be declared before it. Declared
    // after it, the initializer would set the pointer back to null.
    FakeClient* client = nullptr;
    FakeSelection selection;
    FakeClient* checkingClient = nullptr;
    FakeSelection checking;
};

TEST_F(Passes, InstallsEachNewerPackageAndKeepsTheLastVerdict)
{
    selection.installed.erase("c"); // not installed: never installed
    // The order matters: "a" is installed, "c" is passed over although 9.0 is newer than nothing,
    // and "b", at the version already present, gives the last verdict.
    offer(*client, {{"a", "2.0"}, {"c", "9.0"}, {"b", "1.0"}});
    selection.Update("m.xml");
    // An assertion, because the lines below read the first entry.
    ASSERT_EQ(selection.installations.size(), 1u);
    EXPECT_EQ(selection.installations[0].packageId, "a");
    EXPECT_EQ(selection.installations[0].content, StandInPackage("a", "2.0"));
    EXPECT_TRUE(selection.SoftwareUpdated());
    EXPECT_FALSE(selection.SoftwareUpdateAvailable()) << "the last installed package examined was up to date";
    // Asked with count(), since operator[] would add the entry that must not be there.
    EXPECT_EQ(selection.installed.count("c"), 0u);
    // The package lay in a private folder of the run, removed with the selection.
    const std::filesystem::path folder = std::filesystem::path(selection.installations[0].path).parent_path();
    // Each run gets its own folder directly below the download folder, and the package lies in
    // that one.
    EXPECT_EQ(folder.parent_path(), root("/private/var/veltra/updatefiles"));
    // Exactly 0700: no access for the group or for others while the package waits to be installed.
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
}

TEST_F(Passes, ACheckStopsAtTheFirstNewerPackage)
{
    // "a" is up to date and "b" is newer, so the check has its answer at "b". "c" is newer as well
    // and would show up in the log if the pass went on.
    offer(*checkingClient, {{"a", "1.0"}, {"b", "2.0"}, {"c", "3.0"}});
    // Must exist before the pass, as it catches only what is logged during its life.
    VeltraTesting::LogCapture log("SoftwareUpdate");
    checking.Update("m.xml");
    EXPECT_TRUE(checking.SoftwareUpdateAvailable());
    EXPECT_FALSE(checking.SoftwareUpdated());
    // A check decides from the manifest alone and downloads nothing.
    EXPECT_TRUE(checkingClient->fetchedFiles.empty());
    EXPECT_FALSE(log.containsPart("c.pkg")) << "later packages are not examined";
}

TEST_F(Passes, AFailureEndsThePassAndRemovesItsDownloads)
{
    offer(*client, {{"a", "2.0"}, {"b", "2.0"}});
    // The manifest still lists "b", but the client no longer has its content. The pass thus fails
    // at the second package, after "a" was installed.
    client->packagesBySha.erase(sha(StandInPackage("b", "2.0")));
    EXPECT_THROW(selection.Update("m.xml"), E::InvalidFileChecksumException);
    EXPECT_EQ(selection.installed["a"], "2.0") << "what was installed before stays";
    EXPECT_TRUE(selection.SoftwareUpdated());
    // Neither the package already installed nor the folder of the run is left behind, although the
    // pass ended with an exception.
    EXPECT_TRUE(std::filesystem::is_empty(root("/private/var/veltra/updatefiles")));

    selection.installerFails = true;
    // Only "c" is offered. It is still at 1.0 and its content is available, so this pass gets as
    // far as the installer and fails there.
    offer(*client, {{"c", "2.0"}});
    EXPECT_THROW(selection.Update("m.xml"), E::InstallationFailedException);
    EXPECT_TRUE(std::filesystem::is_empty(root("/private/var/veltra/updatefiles")));
}

TEST_F(Passes, ManifestFileNamesArePlainNamesOnly)
{
    // The names stand for a path that climbs out, a subfolder, a line break, and the two names
    // that mean a folder itself.
    for (const std::string bad : {"a/../../outside.pkg", "a/b.pkg", "a\nb", ".", ".."}) {
        SCOPED_TRACE(bad);
        // The same client serves each round, so what an earlier round fetched must not count in
        // this one.
        client->fetchedFiles.clear();
        // The bad name stands on package "a" (or is "." / ".." itself).
        offer(*client, {{"a", "2.0"}}, bad);
        // These names begin with a dot, which is the id of no package, so offer() listed a plain
        // "a.pkg". The manifest is written again with the bad name in it.
        if (bad == "." || bad == "..")
            client->manifests["m.xml"] = ManifestFor({{bad, "a", sha(StandInPackage("a", "2.0")), "2.0"}});
        // Package "a" stays at 1.0 in each round, so 2.0 would be installed if its name were
        // accepted.
        EXPECT_THROW(selection.Update("m.xml"), E::XmlParseException);
        EXPECT_TRUE(client->fetchedFiles.empty());
        EXPECT_TRUE(selection.installations.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(root("/private/var/veltra/outside.pkg")));
    // Nor is an installation done without a checksum to verify.
    client->manifests["m.xml"] = ManifestFor({{"a.pkg", "a", "", "2.0"}});
    // The missing checksum is noticed before the download, as the list of fetched files stays
    // empty.
    EXPECT_THROW(selection.Update("m.xml"), E::InvalidFileChecksumException);
    EXPECT_TRUE(client->fetchedFiles.empty());
}

TEST(PackageFolder, TheDownloadFolderIsThisUsersAlone)
{
    VeltraTesting::TempDir dir;
    // A file in its place is replaced; a link is replaced, its target left alone.
    std::ofstream(dir / "file") << "x";
    std::filesystem::create_directory(dir / "target");
    std::ofstream(dir / "target/keep") << "x";
    std::filesystem::create_directory_symlink(dir / "target", dir / "link");
    std::filesystem::create_directory(dir / "open");
    // Open to everyone at first, so the existing folder must have its permissions narrowed and not
    // just be accepted.
    std::filesystem::permissions(dir / "open", std::filesystem::perms::all);
    // The last name has a parent that does not exist yet, which has to be created too.
    for (const char* name : {"file", "link", "open", "new/sub"}) {
        const std::string folder = dir / name;
        // The trailing slash is the harder form for a link: a path that ends in a slash is
        // resolved to the target, so the link itself has to be looked at without it.
        VlUpdater::PackageFolder::PrepareDownloadFolder(folder + "/");
        struct stat info {};
        // lstat, because stat would follow a link that was left in place and report the directory
        // behind it.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << name;
        // The mask takes in the set-id and sticky bits, so those must be clear as well.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << name;
    }
    // Replacing the link must not empty the directory it pointed to.
    EXPECT_TRUE(std::filesystem::exists(dir / "target/keep"));

    VlUpdater::PackageFolder run(dir / "open");
    EXPECT_EQ(run.PathFor("a.pkg"), run.path() + "/a.pkg");
    // The name is checked when the path is built, so no caller can get a path outside the folder
    // of the run.
    EXPECT_THROW(run.PathFor("../a.pkg"), E::XmlParseException);
    std::ofstream(run.PathFor("a.pkg")) << "x";
    const std::string path = run.path();
    // Removes the folder together with the file just written into it.
    run.Remove();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Only run folders no run holds go: not the folder of a run under way, not what is not a
// run folder, and nothing through a download folder that is a link.
TEST(PackageFolder, StaleRunFoldersAreThoseNoRunHolds)
{
    VeltraTesting::TempDir dir;
    const std::string folder = dir / "updatefiles";
    VlUpdater::PackageFolder::PrepareDownloadFolder(folder);
    // A run folder is named "run-" and six characters. "stale1" has six, while "toolong1" below
    // has eight and so does not count as one.
    std::filesystem::create_directory(folder + "/run-stale1");
    std::ofstream(folder + "/run-stale1/a.pkg") << "partial";
    std::filesystem::create_directory(folder + "/run-toolong1");
    std::ofstream(folder + "/other") << "x";
    // Held by this object until Remove() is called, which is what keeps RemoveStale from taking it
    // for an abandoned one.
    VlUpdater::PackageFolder live(folder);
    // Through a link to the folder nothing is looked at.
    std::filesystem::create_directory_symlink(folder, dir / "link");
    // The result is the number of folders removed. The link leads to a folder that does hold a
    // stale run, so 0 shows that it was not followed.
    EXPECT_EQ(VlUpdater::PackageFolder::RemoveStale(dir / "link"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/run-stale1"));

    // Just one of the four entries goes: the run folder that nobody holds, along with the partial
    // package in it.
    EXPECT_EQ(VlUpdater::PackageFolder::RemoveStale(folder), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/run-stale1"));
    EXPECT_TRUE(std::filesystem::exists(live.path()));
    EXPECT_TRUE(std::filesystem::exists(folder + "/run-toolong1"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/other"));
    live.Remove();
    // A download folder that was never created is no error.
    EXPECT_EQ(VlUpdater::PackageFolder::RemoveStale(dir / "missing"), 0);
}

TEST(PackageFolder, AnOrdinaryUserDownloadsIntoTheHomeFolder)
{
    VeltraTesting::TempRoot root;
    FakeClient* client = nullptr;
    FakeSelection selection(client, false);
    EXPECT_EQ(selection.PackageUpdatePath(), root("/private/var/veltra/updatefiles/"));
    selection.RunAs(false, "/home/anna");
    // The home folder is used as given, while the system folder above is moved below the test
    // root.
    EXPECT_EQ(selection.PackageUpdatePath(), "/home/anna/.veltra/updatefiles/");
}

TEST(InstallerCommand, RootInstallsDirectlyAUserBehindThePrompt)
{
    // This command is a list of arguments that no shell reads, so the blank in the path needs no
    // quoting.
    EXPECT_EQ(VlUpdater::InstallerCommand::ForRoot("/d/a b.pkg"),
              (std::vector<std::string>{"installer", "-pkg", "/d/a b.pkg", "-target", "/"}));
    // Blanks, quotes and backslashes stay part of the path: quoted for the shell, and the
    // shell command and the prompt quoted as AppleScript strings.
    EXPECT_EQ(VlUpdater::InstallerCommand::ForUser("/h/it's \"a\\b\".pkg", "xx.veltra.av"),
              (std::vector<std::string>{
                  "osascript", "-e",
                  "do shell script \"/usr/sbin/installer -pkg '/h/it'\\\\''s \\\"a\\\\b\\\".pkg' -target "
                  "/Applications\" with prompt \"Updating xx.veltra.av\" with administrator privileges"}));
}

TEST(InstallerCommand, RunsThePackageToolsFoundOnThePath)
{
    VeltraTesting::TempRoot root;
    StandInTools tools(root("/tools"));
    VeltraTesting::EnvironmentScope path("PATH", tools.pathWithTools());
    tools.setInstalled("xx.veltra.av", "1.5");
    EXPECT_TRUE(SoftwareInformation::IsInstalled("xx.veltra.av"));
    EXPECT_EQ(SoftwareInformation::Version("xx.veltra.av"), "1.5");
    EXPECT_FALSE(SoftwareInformation::IsInstalled("xx.veltra.none"));
    EXPECT_EQ(SoftwareInformation::Version("xx.veltra.none"), "");

    // The real selection this time, so that real processes are started. Its client is never asked
    // for anything.
    VlUpdater::SoftwareUpdate selection(std::make_unique<FakeClient>(), false);
    root.writeFile("/pkg/a b.pkg", StandInPackage("xx.veltra.av", "2.0"));
    selection.RunAs(true);
    selection.CallInstaller(root("/pkg/a b.pkg"), "xx.veltra.av");
    EXPECT_EQ(tools.installedVersion("xx.veltra.av"), "2.0");
    selection.RunAs(false, root("/home"));
    selection.CallInstaller(root("/pkg/a b.pkg"), "xx.veltra.av");
    ASSERT_EQ(tools.osascriptCalls().size(), 1u);
    auto expected = VlUpdater::InstallerCommand::ForUser(root("/pkg/a b.pkg"), "xx.veltra.av");
    // The record holds only the arguments, so the name of the program is taken off the expected
    // command.
    expected.erase(expected.begin());
    EXPECT_EQ(tools.osascriptCalls()[0].arguments, expected);

    // Stays in force for the later calls of the installer, so this has to be the last part of the
    // test.
    tools.failInstaller();
    selection.RunAs(true);
    EXPECT_THROW(selection.CallInstaller(root("/pkg/a b.pkg"), "xx.veltra.av"), E::InstallationFailedException);
}

// The launcher's run over the fake selection.
TEST(UpdateLauncher, RunsBothManifestPassesAndRecordsTheOutcome)
{
    VeltraTesting::TempRoot root;
    const std::string updater = StandInPackage("updater", "2.0");
    const std::string component = StandInPackage("component", "2.0");
    const auto arrange = [&](bool newerUpdater, bool newerComponent) {
        // Captured by value, because the launcher calls this after arrange has returned and its
        // two parameters are gone.
        return [=](FakeClient& client, FakeSelection& selection) {
            selection.installed = {{"updater", newerUpdater ? "1.0" : "2.0"},
                                   {"component", newerComponent ? "1.0" : "2.0"}};
            client.manifests["vlupdater.xml"] = ManifestFor({{"u.pkg", "updater", sha(updater), "2.0"}});
            client.manifests["updatefiles.xml"] = ManifestFor({{"c.pkg", "component", sha(component), "2.0"}});
            client.packagesBySha = {{sha(updater), updater}, {sha(component), component}};
        };
    };
    // What a run is given, and then what it must leave behind: its result, its line of
    // information, the manifests in the order fetched, the values passed to Confirm, and whether
    // the updater must restart.
    struct Case {
        const char* name;
        bool checkOnly;
        bool newerUpdater;
        bool newerComponent;
        bool ok;
        std::string line;
        std::vector<std::string> manifests;
        std::vector<bool> confirmations;
        bool restart;
    };
    // A newer updater ends the run after the first manifest: the component manifest is left for
    // the restarted updater, and nothing is confirmed. Confirming true means that the component
    // pass worked, even when nothing was newer. Checks confirm nothing and never ask for a
    // restart, as they install nothing.
    const Case cases[] = {
        {"a newer updater is installed first, alone", false, true, true, true, "{}", {"vlupdater.xml"}, {}, true},
        {"a check finds the newer updater", true, true, true, true, "{\"SoftwareUpdateAvailable\":true}",
         {"vlupdater.xml"}, {}, false},
        {"a newer component", false, false, true, true, "{\"SoftwareUpdateAvailable\":true}",
         {"vlupdater.xml", "updatefiles.xml"}, {true}, true},
        {"nothing newer", false, false, false, true, "{\"SoftwareUpdateAvailable\":false}",
         {"vlupdater.xml", "updatefiles.xml"}, {true}, false},
        {"a check of the component", true, false, true, true, "{\"SoftwareUpdateAvailable\":true}",
         {"vlupdater.xml", "updatefiles.xml"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new launcher for each case, so that no outcome carries over to the next.
        FakeLauncher launcher;
        launcher.CheckUpdateOnly(c.checkOnly);
        // Must be set before UpdateSoftware, which makes use of it to prepare the client and the
        // selection.
        launcher.arrange = arrange(c.newerUpdater, c.newerComponent);
        EXPECT_EQ(launcher.UpdateSoftware(), c.ok);
        EXPECT_EQ(launcher.UpdateInformation(), c.line);
        EXPECT_EQ(launcher.client->fetchedManifests, c.manifests);
        EXPECT_EQ(launcher.client->confirmations, c.confirmations);
        EXPECT_EQ(launcher.UpdaterRestartNeeded(), c.restart);
    }
}

TEST(UpdateLauncher, FailuresAreRecordedAndConfirmedAsSuch)
{
    VeltraTesting::TempRoot root;
    // The version request fails with a server error: no pass, no confirmation.
    FakeLauncher refused;
    // Makes the version request throw, so the run ends before a manifest is asked for.
    refused.arrange = [](FakeClient& client, FakeSelection&) {
        client.versionFailure = [] {
            throw VlUpdater::UpdateServer::Exception::UpdateServerErrorException(
                static_cast<Veltra::ZizaDedud::UpdateServer::Service::ServerError>(5705), "");
        };
    };
    EXPECT_FALSE(refused.UpdateSoftware());
    // The number of the server's error is passed on as it is, and the line has no verdict about
    // updates, since none was reached.
    EXPECT_EQ(refused.UpdateInformation(), "{\"UpdateServerError\":5705}");
    EXPECT_TRUE(refused.client->fetchedManifests.empty());
    EXPECT_TRUE(refused.client->confirmations.empty());

    // A component pass that fails: confirmed as a failure; in a check it is still a success.
    for (const bool checkOnly : {false, true}) {
        // The updater manifest lists no package, so the first pass succeeds with nothing to do.
        // The second manifest is cut off XML and cannot be parsed.
        FakeLauncher broken;
        broken.CheckUpdateOnly(checkOnly);
        broken.arrange = [](FakeClient& client, FakeSelection&) {
            client.manifests["vlupdater.xml"] = ManifestFor({});
            client.manifests["updatefiles.xml"] = "<broken";
        };
        EXPECT_EQ(broken.UpdateSoftware(), checkOnly);
        // No verdict was reached in the component pass, so the line says false in both modes.
        EXPECT_EQ(broken.UpdateInformation(), "{\"SoftwareUpdateAvailable\":false}");
        // A failure is reported to the server only when an installation was meant. A check sends
        // no confirmation, good or bad.
        EXPECT_EQ(broken.client->confirmations, checkOnly ? std::vector<bool>{} : std::vector<bool>{false});
    }

    // Internet mode needs credentials, language and component; no region.
    VlUpdater::UpdateLauncher bare;
    // The real launcher, with everything set except the language, so that this alone makes it
    // refuse.
    bare.Component("REVUZU");
    bare.Username("u");
    bare.Password("p");
    VeltraTesting::LogCapture log("UpdateLauncher");
    EXPECT_FALSE(bare.UpdateSoftware());
    // Refused before a run began, so there is neither an error number nor a verdict to record.
    EXPECT_EQ(bare.UpdateInformation(), "{}");
    EXPECT_TRUE(log.contains("Software update requires username, password, language, and component."));
}

} // namespace
} // namespace VlUpdaterTesting
