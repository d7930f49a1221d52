#pragma once
// A server client and a package selection without network or package tools: the client
// serves manifests and packages from maps and records what it was asked; the selection
// answers from a map of installed packages and records each installation.
#include "vlupdater/SoftwareUpdate.h"
#include "vlupdater/UpdateLauncher.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VlUpdaterTesting {

class FakeClient : public VlUpdater::Update::Client {
public:
    void RequestVersion() override;
    std::string UpdateToken() override { return {}; }
    std::string FetchXmlFile(const std::string& name) override;
    // Writes the package whose checksum is `sha256`; no such package: a checksum failure.
    void FetchFile(const std::string& sha256, const std::string& fileName, const std::string& destination) override;
    void Confirm(bool success) override { confirmations.push_back(success); }

    std::function<void()> versionFailure; // thrown by RequestVersion when set
    std::map<std::string, std::string> manifests;
    std::map<std::string, std::string> packagesBySha;
    std::vector<std::string> fetchedManifests;
    std::vector<std::string> fetchedFiles;
    std::vector<bool> confirmations;
};

class FakeSelection : public VlUpdater::SoftwareUpdate {
public:
    FakeSelection(FakeClient*& client, bool checkOnly);

    // The machine the fake selection runs on.
    static const VlUpdater::MachineFacts& Machine();

    bool IsInstalled(const std::string& packageId) override { return installed.count(packageId) > 0; }
    VlUpdater::Update::UpdateFileInfo RetrieveLocalPackageInfo(const std::string& packageId) override;
    void CallInstaller(const std::string& packagePath, const std::string& packageId) override;

    std::map<std::string, std::string> installed; // id -> version
    struct Installation {
        std::string path;
        std::string packageId;
        std::string content;
    };
    std::vector<Installation> installations;
    bool installerFails = false;
};

// A launcher whose selection is a FakeSelection over a FakeClient.
class FakeLauncher : public VlUpdater::UpdateLauncher {
public:
    std::function<void(FakeClient&, FakeSelection&)> arrange;
    FakeClient* client = nullptr;
    FakeSelection* selection = nullptr;

protected:
    std::unique_ptr<VlUpdater::SoftwareUpdate> CreateSoftwareUpdate() override;
};

} // namespace VlUpdaterTesting
