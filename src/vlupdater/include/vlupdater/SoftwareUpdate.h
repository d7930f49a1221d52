#pragma once
// Turns one update manifest into installations. For each package the manifest lists it
// asks the package receipts whether the package is installed and in which version,
// decides whether the manifest's package is a newer one that suits this machine, and,
// unless the run only checks, downloads it into the run's private package folder,
// verifies it and has the system installer install it.
//
// Which packages suit this machine is decided from the manifest's platform attributes
// alone: "os" must be the kernel's name ("Darwin" on macOS, "Linux" on Linux; letter case
// ignored), "arch" the hardware name exactly, and "os_min"/"os_max" bound the version of
// MachineFacts (the product version on macOS, the kernel release on Linux).
#include "vlupdater/MachineFacts.h"
#include "vlupdater/PackageFolder.h"
#include "vlupdater/UpdateClient.h"
#include "vlupdater/UpdateFileInfo.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/URI.h>

#include <memory>
#include <string>
#include <vector>

namespace VlUpdater {

class SoftwareUpdate {
public:
    // Internet mode: the update servers, or the one `serverAddress` names when not empty.
    SoftwareUpdate(const std::string& username, const std::string& password, const std::string& language,
                   const std::string& component, bool checkOnly, const std::string& region,
                   const std::string& serverAddress = std::string());
    // Management-server mode, with the values of the connection file at `configPath`.
    // A newer package is always installed in this mode.
    SoftwareUpdate(const Poco::URI& managementServer, const std::string& configPath);
    // Any client.
    SoftwareUpdate(std::unique_ptr<Update::Client> client, bool checkOnly);
    virtual ~SoftwareUpdate();
    SoftwareUpdate(const SoftwareUpdate&) = delete;
    SoftwareUpdate& operator=(const SoftwareUpdate&) = delete;

    void ProxyServerSetting(const Poco::Net::HTTPClientSession::ProxyConfig& proxy);
    virtual void GetVersionInformation();
    // One manifest pass. Any failure ends the pass with its exception; packages installed
    // before stay installed, and the pass's downloads are removed.
    void Update(const std::string& manifestName);
    void Confirm(bool success);
    // A package was installed by this object.
    bool SoftwareUpdated() const { return m_updated; }
    // The verdict of the last installed package examined.
    bool SoftwareUpdateAvailable() const { return m_available; }

    virtual std::vector<Update::UpdateFileInfo> FetchUpdateFileList(const std::string& manifestName);
    virtual bool IsInstalled(const std::string& packageId);
    virtual Update::UpdateFileInfo RetrieveLocalPackageInfo(const std::string& packageId);
    virtual bool IsUpdateAvailable(const Update::UpdateFileInfo& package, const Update::UpdateFileInfo& installed);
    // Root: "/private/var/veltra/updatefiles/"; any other user: "~/.veltra/updatefiles/".
    std::string PackageUpdatePath() const;
    // Removes what runs of this user that were killed left in the download folder; the
    // number of package folders removed.
    int RemoveStaleFolders();
    virtual void CreateDestinationPath(const std::string& folder);
    virtual void DownloadFile(const std::string& sha256, const std::string& fileName, const std::string& destination);
    // Runs the installer; a non-zero exit status throws InstallationFailedException.
    virtual void CallInstaller(const std::string& packagePath, const std::string& packageId);

    Update::Client& client() { return *m_client; }
    // What the selection compares with (this machine by default).
    void Machine(const MachineFacts& facts) { m_machine = facts; }
    // Whether to act as root (by default: the real user id is 0) and the home folder of
    // any other user (by default the process's).
    void RunAs(bool root, const std::string& home = std::string());

private:
    void Install(const Update::UpdateFileInfo& package);

    std::unique_ptr<Update::Client> m_client;
    bool m_updated = false;
    bool m_available = false;
    bool m_checkOnly = false;
    MachineFacts m_machine;
    bool m_root;
    std::string m_home;
    std::unique_ptr<PackageFolder> m_folder;
    Poco::Logger& m_logger;
};

} // namespace VlUpdater
