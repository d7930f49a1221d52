/*
 * Runs one software update from start to end and turns the exceptions of its steps into log
 * entries and return values. UpdateSoftware() drives the order: create the SoftwareUpdate object,
 * clean up, set the proxy, fetch version information, process the updater's own manifest, and then
 * the component's. The helpers for the later steps use m_softwareUpdate without a null check, so
 * it has to be created first. Server error codes and availability are collected in m_result.
 */
#include "vlupdater/UpdateLauncher.h"

#include "vlupdater/UpdaterExceptions.h"

#include "vlutil/SystemPath.h"

namespace VlUpdater {

const std::string UpdateLauncher::UpdaterManifest = "vlupdater.xml";
const std::string UpdateLauncher::ComponentManifest = "updatefiles.xml";
const std::string UpdateLauncher::ConnectionFile = "/etc/veltra/hqs.cfg";

UpdateLauncher::UpdateLauncher() : m_logger(Poco::Logger::get("UpdateLauncher")) {}

UpdateLauncher::~UpdateLauncher() = default;

// An empty m_hqsServer selects the Internet path, which needs all four of username, password,
// language and component. Null means that one was missing or that construction failed, and
// UpdateSoftware() then stops.
std::unique_ptr<SoftwareUpdate> UpdateLauncher::CreateSoftwareUpdate()
{
    if (m_hqsServer.empty()) {
        m_logger.information("Software update via Internet.");
        if (m_username.empty() || m_password.empty() || m_language.empty() || m_component.empty()) {
            m_logger.error("Software update requires username, password, language, and component.");
            return nullptr;
        }
        try {
            return std::make_unique<SoftwareUpdate>(m_username, m_password, m_language, m_component, m_checkOnly,
                                                    m_region, m_updateServerAddress);
        } catch (const Poco::Exception& e) {
            m_logger.error("Failed to check for software update due to: %s", e.displayText());
            return nullptr;
        }
    }
    m_logger.information("Software update via HQS.");
    m_logger.information("Preparing business update with HQS");
    return std::make_unique<SoftwareUpdate>(m_hqsServer, Veltra::SystemPath(ConnectionFile));
}

// An empty host means that no proxy was configured, and the update object keeps its own setting.
void UpdateLauncher::ApplyProxySetting()
{
    if (!m_proxy.host.empty())
        m_softwareUpdate->ProxyServerSetting(m_proxy);
}

void UpdateLauncher::RecordServerError(const UpdateServer::Exception::UpdateServerErrorException& error)
{
    m_result.UpdateServerError(error.ServerError());
    m_logger.error("Failed to update software: %s, receive update server error: %d", error.displayText(),
                   static_cast<int>(error.ServerError()));
}

bool UpdateLauncher::GetVersionInformation()
{
    try {
        m_softwareUpdate->GetVersionInformation();
        return true;
    } catch (const UpdateServer::Exception::UpdateServerErrorException& e) {
        // This handler also stores the server's code in m_result, while the broader one below just
        // logs, so it has to come first.
        RecordServerError(e);
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to fetch Software Version from update server: " + e.displayText());
    }
    return false;
}

bool UpdateLauncher::UpdateWithXmlFile(const std::string& manifestName)
{
    try {
        m_softwareUpdate->Update(manifestName);
        return true;
    } catch (const UpdateServer::Exception::UpdateServerErrorException& e) {
        RecordServerError(e);
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to update software due to %s", e.displayText());
    }
    return false;
}

// A failed confirmation is logged and does not change the outcome of the update.
void UpdateLauncher::Confirm(bool success)
{
    try {
        m_softwareUpdate->Confirm(success);
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to send confirm due to %s", e.displayText());
    }
}

// Can be asked before UpdateSoftware() has run: without an update object the answer is false.
bool UpdateLauncher::SoftwareUpdated() const
{
    return m_softwareUpdate && m_softwareUpdate->SoftwareUpdated();
}

bool UpdateLauncher::SoftwareUpdateAvailable() const
{
    return m_softwareUpdate && m_softwareUpdate->SoftwareUpdateAvailable();
}

bool UpdateLauncher::UpdaterRestartNeeded() const
{
    return SoftwareUpdated();
}

bool UpdateLauncher::UpdateSoftware()
{
    m_softwareUpdate = CreateSoftwareUpdate();
    if (!m_softwareUpdate) {
        m_logger.error("Failed to create Software Update Client. Please check the given options.");
        return false;
    }
    // What killed runs left behind goes first.
    m_softwareUpdate->RemoveStaleFolders();
    ApplyProxySetting();
    if (!GetVersionInformation())
        return false;

    // The updater's manifest goes first, so that a new updater is in place before any component is
    // handled.
    if (!UpdateWithXmlFile(UpdaterManifest)) {
        Confirm(false);
        return false;
    }
    // The component has to wait for the run after the restart; the true returned here means
    // success, and UpdaterRestartNeeded() tells the caller the rest.
    if (SoftwareUpdated()) {
        m_logger.information("Updater was updated and needs restart, will not looking for updates yet.");
        return true;
    }
    // An updater update that is available but was not installed also ends the run, before the
    // component manifest is read.
    if (SoftwareUpdateAvailable()) {
        m_result.SoftwareUpdateAvailable(true);
        m_logger.information("The new Veltra Updater software available.");
        return true;
    }

    const bool ok = UpdateWithXmlFile(ComponentManifest);
    // Asked again because the component manifest has been processed since the check above.
    m_result.SoftwareUpdateAvailable(SoftwareUpdateAvailable());
    m_logger.information("The new Veltra component %s is %s.", m_component,
                         std::string(SoftwareUpdateAvailable() ? "available" : "not available"));
    // A check-only run ends here without sending a confirmation.
    if (m_checkOnly)
        return true;
    Confirm(ok);
    return ok;
}

} // namespace VlUpdater
