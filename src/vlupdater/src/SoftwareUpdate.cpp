/*
 * Carries out an update: it fetches a manifest, compares each listed package with what is
 * installed on this machine, and downloads and installs the newer ones. The public constructors
 * differ in the client they build, one for the internet update server and one for a management
 * server; the later steps talk to the common client interface. Update drives the loop and Install
 * handles a single package. The downloads of a run share one PackageFolder, which is created at
 * the first install and removed on failure or with the object. RunAs and ProxyServerSetting have
 * to be called before Update to have an effect on it.
 */
#include "vlupdater/SoftwareUpdate.h"

#include "vlupdater/InstallerCommand.h"
#include "vlupdater/ManagementServerClient.h"
#include "vlupdater/Sha256.h"
#include "vlupdater/SoftwareInformation.h"
#include "vlupdater/TlsClientContext.h"
#include "vlupdater/UpdateConfigHolder.h"
#include "vlupdater/UpdateFilesXMLParser.h"
#include "vlupdater/UpdateServerClient.h"
#include "vlupdater/UpdaterExceptions.h"
#include "vlupdater/UpdaterTermination.h"
#include "vlupdater/Version.h"

#include "vlavcommon/LogText.h"
#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlavcommon/UniqueMachineIdentifier.h"
#include "vlutil/SystemPath.h"

#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/String.h>

#include <unistd.h>

namespace VlUpdater {

using Update::UpdateFileInfo;

// The real user id decides by default whether the run acts as root, which selects both the
// download folder and the installer command. RunAs can replace that choice afterwards.
SoftwareUpdate::SoftwareUpdate(std::unique_ptr<Update::Client> client, bool checkOnly)
    : m_client(std::move(client)), m_checkOnly(checkOnly), m_machine(MachineFacts::Current()),
      m_root(::getuid() == 0), m_logger(Poco::Logger::get("SoftwareUpdate"))
{
}

namespace {

std::unique_ptr<Update::Client> internetClient(const std::string& username, const std::string& password,
                                               const std::string& language, const std::string& component,
                                               const std::string& region, const std::string& serverAddress)
{
    Update::TlsClientContext::Install();
    auto client = std::make_unique<UpdateServer::Client>();
    client->Username(username);
    client->Password(password);
    client->Component(component);
    client->Language(language);
    client->Region(region);
    client->ComputerName(SystemInfoCollect::ComputerName());
    client->ComputerID(UniqueMachineIdentifier::ComputerID());
    client->Version(ProgramVersion);
    client->OperatingSystem(SystemInfoCollect::OsName());
    client->OperatingSystemVersion(SystemInfoCollect::OsVersion());
    client->ClientId(UniqueMachineIdentifier::ClientID());
    client->ProductVersion(ProgramVersion);
    // An empty address is not passed on, so the client keeps its own choice of server.
    if (!serverAddress.empty())
        client->ConfiguredServerAddress(serverAddress);
    return client;
}

std::unique_ptr<Update::Client> managementClient(const Poco::URI& server, const std::string& configPath)
{
    Update::TlsClientContext::Install();
    auto client = std::make_unique<ManagementServer::Client>();
    client->ManagementServer(server);
    const UpdateConfigHolder config(configPath);
    client->Token(config.HqsToken());
    client->AccessKey(config.HqsAccessKey());
    client->MachineGuid(config.HqsMachineGuid());
    client->ClientType(config.ClientType());
    client->Hostname(config.HostName());
    client->HqsPackageId(config.HqsPackageId());
    return client;
}

} // namespace

SoftwareUpdate::SoftwareUpdate(const std::string& username, const std::string& password, const std::string& language,
                               const std::string& component, bool checkOnly, const std::string& region,
                               const std::string& serverAddress)
    : SoftwareUpdate(internetClient(username, password, language, component, region, serverAddress), checkOnly)
{
}

// A run against a management server is never check-only: newer packages are installed.
SoftwareUpdate::SoftwareUpdate(const Poco::URI& managementServer, const std::string& configPath)
    : SoftwareUpdate(managementClient(managementServer, configPath), false)
{
}

SoftwareUpdate::~SoftwareUpdate() = default;

void SoftwareUpdate::RunAs(bool root, const std::string& home)
{
    m_root = root;
    m_home = home;
}

void SoftwareUpdate::ProxyServerSetting(const Poco::Net::HTTPClientSession::ProxyConfig& proxy)
{
    m_client->ProxyAddress(proxy.host);
    m_client->ProxyPort(proxy.port);
    m_client->ProxyUsername(proxy.username);
    m_client->ProxyPassword(proxy.password);
}

void SoftwareUpdate::GetVersionInformation()
{
    m_client->RequestVersion();
}

void SoftwareUpdate::Confirm(bool success)
{
    m_client->Confirm(success);
}

std::vector<UpdateFileInfo> SoftwareUpdate::FetchUpdateFileList(const std::string& manifestName)
{
    return Update::UpdateFilesXMLParser::FileInfoList(m_client->FetchXmlFile(manifestName));
}

bool SoftwareUpdate::IsInstalled(const std::string& packageId)
{
    return SoftwareInformation::IsInstalled(packageId);
}

UpdateFileInfo SoftwareUpdate::RetrieveLocalPackageInfo(const std::string& packageId)
{
    UpdateFileInfo installed;
    installed.package_id = packageId;
    installed.version = SoftwareInformation::Version(packageId);
    installed.os = m_machine.os;
    // The version of the running system is stored in os_min, and IsUpdateAvailable measures both
    // the lower and the upper limit of a server package against it.
    installed.os_min = m_machine.osVersion;
    installed.arch = m_machine.arch;
    return installed;
}

// Tells whether a package fits this machine and is newer than the installed one. The first test
// that fails is logged and ends the check. On system version 11.6, a package with os_min 12.0 is
// refused, and so is one with os_max 10.15; an empty limit is not tested. Equal package versions
// count as up to date. The OS name is compared without regard to case, the architecture exactly.
bool SoftwareUpdate::IsUpdateAvailable(const UpdateFileInfo& package, const UpdateFileInfo& installed)
{
    if (Poco::icompare(package.os, installed.os) != 0) {
        m_logger.information("Server package %s is meant for OS %s instead of %s", package.filename, package.os,
                             installed.os);
        return false;
    }
    if (package.arch != installed.arch) {
        m_logger.information("Server package %s has architecture %s instead of %s", package.filename, package.arch,
                             installed.arch);
        return false;
    }
    if (!package.os_min.empty() && NumericVersion::Compare(package.os_min, installed.os_min) > 0) {
        m_logger.information("Server package %s has minimum required OS version %s > %s", package.filename,
                             package.os_min, installed.os_min);
        return false;
    }
    if (!package.os_max.empty() && NumericVersion::Compare(package.os_max, installed.os_min) < 0) {
        m_logger.information("Server package %s only supports OS version up to %s, but current is %s",
                             package.filename, package.os_max, installed.os_min);
        return false;
    }
    if (NumericVersion::Compare(package.version, installed.version) > 0) {
        m_logger.information("Server has a newer package %s with version %s higher than installed %s.",
                             package.filename, package.version, installed.version);
        return true;
    }
    m_logger.information("Server package %s has version %s which is already up to date (<= %s).", package.filename,
                         package.version, installed.version);
    return false;
}

std::string SoftwareUpdate::PackageUpdatePath() const
{
    if (m_root)
        return Veltra::SystemPath("/private/var/veltra/updatefiles/");
    // forDirectory supplies the slash that the concatenation below relies on: "/Users/me" becomes
    // "/Users/me/" and then "/Users/me/.veltra/updatefiles/".
    const std::string home = m_home.empty() ? Poco::Path::home() : Poco::Path::forDirectory(m_home).toString();
    return home + ".veltra/updatefiles/";
}

int SoftwareUpdate::RemoveStaleFolders()
{
    // Clean-up is a side job: a failure is logged and reported as 0 removed folders, so it doesn't
    // stop the caller.
    try {
        return PackageFolder::RemoveStale(PackageUpdatePath());
    } catch (const std::exception& e) {
        m_logger.error("Failed to look for package folders of earlier runs: %s", std::string(e.what()));
    }
    return 0;
}

void SoftwareUpdate::CreateDestinationPath(const std::string& folder)
{
    PackageFolder::PrepareDownloadFolder(folder);
}

void SoftwareUpdate::DownloadFile(const std::string& sha256, const std::string& fileName,
                                  const std::string& destination)
{
    m_client->FetchFile(sha256, fileName, destination);
}

void SoftwareUpdate::CallInstaller(const std::string& packagePath, const std::string& packageId)
{
    std::vector<std::string> command =
        m_root ? InstallerCommand::ForRoot(packagePath) : InstallerCommand::ForUser(packagePath, packageId);
    // Poco's launch takes the program apart from its arguments, so the first element is split off.
    // The command must therefore have at least one element.
    const std::string program = command.front();
    command.erase(command.begin());
    Poco::Pipe output;
    Poco::ProcessHandle installer = Poco::Process::launch(program, command, nullptr, &output, &output);
    Poco::PipeInputStream in(output);
    std::string line;
    // The text is thrown away, but it has to be read: once the pipe is full the installer would
    // block on writing, and wait() below would never return. The loop ends when the writing side
    // of the pipe is closed.
    while (std::getline(in, line)) {
    }
    // The exception leaves the loop in Update, so packages further down the manifest are not tried
    // after a failed installation.
    if (installer.wait() != 0)
        throw Update::Exception::InstallationFailedException();
}

void SoftwareUpdate::Install(const UpdateFileInfo& package)
{
    // Only a plain name inside the run's own folder, and only a checksum that can be
    // verified: nothing else ever reaches the installer.
    if (!PackageFolder::IsPlainName(package.filename))
        throw Update::Exception::XmlParseException("Package file name is not a plain name: " +
                                                   VELTRA::LogText::Clip(package.filename));
    if (!Update::Sha256::IsWellFormed(package.sha256))
        throw Update::Exception::InvalidFileChecksumException("No SHA-256 to verify " + package.filename);
    // Created only when there is something to install, so a run without updates makes no folder.
    // Later packages of the same run go into the same one.
    if (!m_folder) {
        const std::string folder = PackageUpdatePath();
        CreateDestinationPath(folder);
        m_folder = std::make_unique<PackageFolder>(folder);
    }
    // PathFor checks the name again and throws if the folder has been removed.
    const std::string destination = m_folder->PathFor(package.filename);
    // The checksum goes to the client together with the file name and the target path, which is
    // why it was tested for its form beforehand.
    DownloadFile(package.sha256, package.filename, destination);
    m_logger.information("Will now install the update of %s.", package.filename);
    {
        // A termination waits for the installation to end (the installer has the signal too).
        auto run = UpdaterTermination::Instance().hold();
        CallInstaller(destination, package.package_id);
    }
    // Reached only after the installer has ended with 0; a failed download or installation throws
    // past it.
    m_updated = true;
}

void SoftwareUpdate::Update(const std::string& manifestName)
{
    try {
        for (const UpdateFileInfo& package : FetchUpdateFileList(manifestName)) {
            // Asked first, because a package that isn't installed has no local version to compare
            // with. Updates are never used to add new packages.
            if (!IsInstalled(package.package_id)) {
                m_logger.information("Package %s is not installed and won't be updated.", package.package_id);
                continue;
            }
            m_available = IsUpdateAvailable(package, RetrieveLocalPackageInfo(package.package_id));
            if (!m_available)
                continue;
            // One available package is enough to answer a check, so the rest of the manifest isn't
            // looked at and m_available stays true.
            if (m_checkOnly)
                return;
            Install(package);
        }
    } catch (...) {
        // What this run downloaded is of no use after a failure.
        m_folder.reset();
        throw;
    }
}

} // namespace VlUpdater
