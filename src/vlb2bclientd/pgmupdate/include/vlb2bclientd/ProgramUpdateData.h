#pragma once
// The facts a program update is decided on:
// - ProgramUpdateDataBase: a view, built afresh for each decision, of what the management
//   server asked for (SPUP), the time of the last program update (CPUS) and the module
//   versions the server announced (MMVS);
// - RepositoryVersion: the installed repository's version from its version file;
// - ProgramUpdateAvailability: whether the server offers another version of the agent's
//   own package (0 cannot tell, 1 up to date, 2 available), and the server's repository
//   version for the download of the install script.
#include "clientmodule/IHost.h"
#include "clientmodule/ISettingsManager.h"

#include <Poco/Logger.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class ProgramUpdateDataBase {
public:
    explicit ProgramUpdateDataBase(std::shared_ptr<ISettingsManager> settingsManager);

    bool parseUpdateConf();
    bool parseMachineInfo();
    bool updateVersions();

    std::shared_ptr<ISettingsManager> _settingsManager;
    std::map<std::string, std::string> _moduleVersions;
    std::string _updateTimeStamp;
    std::string _lastUpdateTimeStamp;
    bool _autoUpdateBySync = false;
    int _updateMode = 1;

private:
    Poco::Logger& _logger;
};

namespace VELTRA {

class RepositoryVersion {
public:
    explicit RepositoryVersion(const std::string& path);
    // The first word of the file; empty when it is missing or unreadable.
    std::string Version() const;

private:
    std::string _path;
};

class ProgramUpdateAvailability {
public:
    enum Answer { CannotTell = 0, UpToDate = 1, Available = 2 };
    // The agent's own package in the server's module list.
    static const std::string PackageModuleName; // "VELTRA-ZizadedudSolutions"
    static constexpr const char* VersionFile = "/var/log/veltra/repo_version";
    // Reads the repository version from the server's "Release.xml"; empty on failure.
    using ReleaseReader = std::function<std::string()>;

    explicit ProgramUpdateAvailability(IHost* host);
    ProgramUpdateAvailability(IHost* host, ReleaseReader releaseReader);

    int IsUpdateAvailable();
    bool CheckHqsRepoVersion();
    std::string HqsRepositoryVersion() const { return _hqsRepoVersion; }
    // The version of the agent's package the server listed at the last check; empty when
    // it listed none.
    std::string HqsPackageVersion() const { return _hqsPackageVersion; }

private:
    IHost* _host;
    RepositoryVersion _repositoryVersion;
    std::string _hqsRepoVersion;
    std::string _hqsPackageVersion;
    ReleaseReader _releaseReader;
    Poco::Logger& _logger;
};

} // namespace VELTRA
