/*
 * Lets tests run the updater with maps in place of a server and package tools. The launcher
 * creates the selection, which creates its client, and plain pointers to both are kept so that a
 * test can script and inspect them. A package's content is text naming what it installs, so an
 * installation changes the versions that later lookups return.
 */
#include "Fakes.h"

#include "StandInTools.h"

#include "vlupdater/Sha256.h"
#include "vlupdater/UpdaterExceptions.h"

#include <Poco/String.h>

#include <fstream>
#include <sstream>

namespace VlUpdaterTesting {

void FakeClient::RequestVersion()
{
    if (versionFailure)
        versionFailure();
}

// An unknown name yields an empty manifest, not an exception.
std::string FakeClient::FetchXmlFile(const std::string& name)
{
    fetchedManifests.push_back(name);
    return manifests[name];
}

// The checksum is lowered before the lookup, so the keys of packagesBySha must be lower case. The
// request is recorded even if it then fails.
void FakeClient::FetchFile(const std::string& sha256, const std::string& fileName, const std::string& destination)
{
    fetchedFiles.push_back(fileName);
    const auto package = packagesBySha.find(Poco::toLower(sha256));
    if (package == packagesBySha.end())
        throw VlUpdater::Update::Exception::InvalidFileChecksumException("Checksum does not match with data");
    std::ofstream(destination, std::ios::binary) << package->second;
}

// The raw pointer is taken before the client is handed to the base class as its general type.
FakeSelection::FakeSelection(FakeClient*& client, bool checkOnly)
    : SoftwareUpdate(
          [&client] {
              auto fake = std::make_unique<FakeClient>();
              client = fake.get();
              return fake;
          }(),
          checkOnly)
{
    VlUpdater::SoftwareUpdate::Machine(Machine());
}

const VlUpdater::MachineFacts& FakeSelection::Machine()
{
    static const VlUpdater::MachineFacts facts{"Linux", "6.1.0", "x86_64"};
    return facts;
}

VlUpdater::Update::UpdateFileInfo FakeSelection::RetrieveLocalPackageInfo(const std::string& packageId)
{
    VlUpdater::Update::UpdateFileInfo info;
    info.package_id = packageId;
    info.version = installed[packageId];
    info.os = Machine().os;
    info.os_min = Machine().osVersion;
    info.arch = Machine().arch;
    return info;
}

// The attempt and the content are recorded before a scripted failure, so tests see failed
// installations too. Content "a 2.0 b 1.1" sets two packages.
void FakeSelection::CallInstaller(const std::string& packagePath, const std::string& packageId)
{
    installations.push_back({packagePath, packageId, ReadWholeFile(packagePath)});
    if (installerFails)
        throw VlUpdater::Update::Exception::InstallationFailedException();
    // A stand-in package names what it installs: "<id> <version>".
    std::istringstream in(installations.back().content);
    std::string id, version;
    while (in >> id >> version)
        installed[id] = version;
}

// arrange runs before the launcher receives the selection, so the script is in place for its first
// call.
std::unique_ptr<VlUpdater::SoftwareUpdate> FakeLauncher::CreateSoftwareUpdate()
{
    auto fake = std::make_unique<FakeSelection>(client, CheckUpdateOnly());
    selection = fake.get();
    if (arrange)
        arrange(*client, *fake);
    return fake;
}

} // namespace VlUpdaterTesting
