/*
 * Gathers from the settings what an update decision needs and compares the version the server
 * lists with the running one. ProgramUpdateDataBase takes a snapshot of the request and the last
 * update time when it is built, and loads the version list only on updateVersions.
 * ProgramUpdateAvailability puts this together with the connection state and the repository
 * version. It keeps the versions found by IsUpdateAvailable, so that call has to come before they
 * are used for a download or as an update's target.
 */
#include "vlb2bclientd/ProgramUpdateData.h"

#include "vlb2bclientd/B2BIds.h"

#include "b2bconnect/HqsWebInterfaceClient.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>

#include <fstream>

using namespace B2B;

ProgramUpdateDataBase::ProgramUpdateDataBase(std::shared_ptr<ISettingsManager> settingsManager)
    : _settingsManager(std::move(settingsManager)), _logger(Poco::Logger::get("ProgramUpdateDataBase"))
{
    // The results are not looked at: where a settings group is missing, the fields keep their
    // initial values.
    parseUpdateConf();
    parseMachineInfo();
}

bool ProgramUpdateDataBase::parseUpdateConf()
{
    auto settings = _settingsManager ? _settingsManager->Setting(GroupId::SPUP) : nullptr;
    if (!settings)
        return false;
    _updateMode = static_cast<int>(settings->getEnum("UpdateMode", 1));
    // A manual mode carries no request time: the request is "now".
    _updateTimeStamp = _updateMode == 1 ? std::string() : settings->getString("UpdateTimeStamp", "");
    _autoUpdateBySync = settings->getBool("AutoUpdateBySync", false);
    return true;
}

bool ProgramUpdateDataBase::parseMachineInfo()
{
    auto status = _settingsManager ? _settingsManager->Setting(GroupId::CPUS) : nullptr;
    if (!status)
        return false;
    // Only the first element is asked for its stamp. Without elements the stamp stays empty, and
    // manual_invoke_pgm then holds no request back.
    if (status->getSettingsCount() != 0) {
        if (auto first = status->getSettingByPos(0))
            _lastUpdateTimeStamp = first->getString("LastSuccessfulUpdateTimeStamp", "");
    }
    return true;
}

// Adds the named elements to the map and tells whether there was at least one. When a name comes
// twice, the later version wins.
bool ProgramUpdateDataBase::updateVersions()
{
    auto versions = _settingsManager ? _settingsManager->Setting(GroupId::MMVS) : nullptr;
    if (!versions) {
        _logger.error("nullptr detected");
        return false;
    }
    bool stored = false;
    const std::size_t count = versions->getSettingsCount();
    for (std::size_t i = 0; i < count; ++i) {
        auto element = versions->getSettingByPos(static_cast<int>(i));
        if (!element)
            continue;
        const std::string name = element->getString("Name", "");
        if (name.empty())
            continue;
        // A missing version is stored as empty text, which IsUpdateAvailable treats like a package
        // that is not listed.
        _moduleVersions[name] = element->getString("Version", "");
        stored = true;
    }
    return stored;
}

namespace VELTRA {

RepositoryVersion::RepositoryVersion(const std::string& path) : _path(path) {}

// Gives the first word of the file, so "15.5.2 stable" yields "15.5.2"; a missing or unreadable
// file yields empty text.
std::string RepositoryVersion::Version() const
{
    try {
        if (!Poco::File(_path).exists())
            return {};
        std::ifstream in(_path);
        std::string word;
        in >> word;
        return word;
    } catch (...) {
        return {};
    }
}

const std::string ProgramUpdateAvailability::PackageModuleName = "VELTRA-ZizadedudSolutions";

ProgramUpdateAvailability::ProgramUpdateAvailability(IHost* host)
    : ProgramUpdateAvailability(host, [] { return HqsWebInterfaceClient::HqsRepoVersion(); })
{
}

// The reader can be replaced by the caller; an empty one means that only the stored setting is
// used.
ProgramUpdateAvailability::ProgramUpdateAvailability(IHost* host, ReleaseReader releaseReader)
    : _host(host),
      _repositoryVersion(Veltra::SystemPath(VersionFile)),
      _releaseReader(std::move(releaseReader)),
      _logger(Poco::Logger::get("ProgramUpdateAvailability"))
{
}

bool ProgramUpdateAvailability::CheckHqsRepoVersion()
{
    auto settings = _host ? _host->get_settings_manager() : nullptr;
    auto config = settings ? settings->Setting(GroupId::SSCF) : nullptr;
    if (!config)
        return false;
    std::string version = config->getString("RepoVersion", "");
    // The reader is asked only when the setting is empty. IsUpdateAvailable calls this after its
    // connection test, so the reader is not used while disconnected.
    if (version.empty() && _releaseReader)
        version = _releaseReader();
    _hqsRepoVersion = version;
    return !version.empty();
}

int ProgramUpdateAvailability::IsUpdateAvailable()
{
    if (!_host)
        return CannotTell;
    auto settings = _host->get_settings_manager();
    if (!settings) {
        _logger.error("settingsmanager is NULL");
        return CannotTell;
    }
    // Cleared first, so that an early return does not leave the target of an earlier request
    // behind.
    _hqsPackageVersion.clear();
    ProgramUpdateDataBase data(settings);
    // Not a reason to give up: with no versions the package is not found below and the result is
    // UpToDate.
    if (!data.updateVersions())
        _logger.error("updateVersions No Version information.");
    auto status = settings->Setting(GroupId::CSTA);
    if (!status || !status->getBool("HQSConnected", false)) {
        _logger.error("no connection to HQS server");
        return CannotTell;
    }
    if (!CheckHqsRepoVersion()) {
        _logger.error("HQS repository Version is unknown");
        return CannotTell;
    }
    _logger.information(Poco::format("Repository Version on HQS = >%s<", _hqsRepoVersion));
    const std::string local = _repositoryVersion.Version();
    const auto listed = data._moduleVersions.find(PackageModuleName);
    const std::string server = listed == data._moduleVersions.end() ? std::string() : listed->second;
    _hqsPackageVersion = server;
    if (server.empty()) {
        _logger.information("repo_version is already up-to-date");
        return UpToDate;
    }
    _logger.information(
        Poco::format("b2bclient version on HQS => %s local b2bclient version => %s local repository Version %s", server,
                     PACKAGE_VERSION, local));
    // Any other text, an older version too, is what the server wants installed.
    if (server == PACKAGE_VERSION) {
        _logger.information("everything is already up-to-date");
        return UpToDate;
    }
    // The texts are compared, not ordered: if 15.5.2 runs and the server lists 15.5.1, that is
    // Available as well.
    return Available;
}

} // namespace VELTRA
