/*
 * Runs the on-access message handler as a module of the daemon: init reads the settings, picks a
 * back end, builds the handler and starts it on m_thread, and stop cancels and joins it.
 * settings_changed and Invoke pass requests on to that handler and have no effect on it until init
 * has created one. Beside this, Time Machine mount points are kept in or out of scanning.
 * m_timeMachineState records which of the two holds, so the subscription to mount changes is
 * switched only when the setting really changes.
 */
#include "vlavclientd/RealTimeProtectionSubSystem.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IHost.h"
#include "vlavclientd/onaccess/EndpointSecurityControlClient.h"
#include "vlavclientd/onaccess/KernelExtensionControlClient.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlutil/SystemPath.h"

#include <Poco/Delegate.h>
#include <Poco/Format.h>

namespace VELTRA::RealTimeProtection {

SubSystem::SubSystem() : SubSystem(Dependencies()) {}

SubSystem::SubSystem(Dependencies dependencies)
    : m_dependencies(std::move(dependencies)),
      m_timeMachine(std::make_unique<TimeMachineMountPoint>(m_dependencies.volumesFolder.empty()
                                                                 ? TimeMachineMountPoint::DefaultVolumesFolder()
                                                                 : m_dependencies.volumesFolder)),
      m_logger(Poco::Logger::get("OnAccess-MacOS.SubSystem"))
{
}

SubSystem::~SubSystem()
{
    // Unsubscribed only in the state in which ExcludeTimeMachineMountPoints has subscribed.
    if (m_timeMachineState == Excluded)
        *m_timeMachine -= Poco::delegate(this, &SubSystem::onDirectoryItemChanged);
    // Goes before the handler, because its notifications end in onDirectoryItemChanged, which uses
    // m_messageHandler.
    m_timeMachine.reset();
    m_messageHandler.reset();
}

unsigned int SubSystem::get_type_id() { return VELTRA::ModuleId::SCOA; }

SubSystem::Backend SubSystem::ChooseBackend(Veltra::ProgramInfo::Layout layout, const std::string& osVersion)
{
    // The version gate belongs to macOS; any other system answers "not macOS" and talks
    // to the on-access daemon.
    if (layout != Veltra::ProgramInfo::Layout::MacOS)
        return Backend::EndpointSecurity;
    // 10.14 still gets the kernel extension; 10.15 itself and later versions get the daemon.
    return NumericVersion::Compare(osVersion, "10.15") < 0 ? Backend::KernelExtension : Backend::EndpointSecurity;
}

std::unique_ptr<ControlInterface> SubSystem::MakeBackend()
{
    // A factory given in the dependencies wins over the choice by layout and system version.
    if (m_dependencies.backend)
        return m_dependencies.backend();
    if (ChooseBackend(Veltra::ProgramInfo::CurrentLayout(), SystemInfoCollect::OsVersion()) == Backend::KernelExtension)
        return std::make_unique<KernelExtension::ControlClient>();
    return std::make_unique<EndpointSecurity::ControlClient>(Veltra::SystemPath("/var/run/veltra/vlesclientsock"));
}

void SubSystem::init(IHost* host)
{
    m_logger.information("SCOA module initialised");
    // Each failed check below returns with m_messageHandler still null, the state the other
    // methods test for before they use it.
    if (!host) {
        m_logger.error("Real Time Protection SubSystem initialization failed: No settings host");
        return;
    }
    m_host = host;
    auto settings = host->get_settings_manager();
    if (!settings) {
        m_logger.error("Real Time Protection SubSystem initialization failed: No settings manager");
        return;
    }
    auto global = settings->Setting(GroupId::CAVC);
    if (!global) {
        m_logger.error("Real Time Protection SubSystem initialization failed: No global settings");
        return;
    }
    const std::string reportSocket = global->getString("ReportSocket", AVClientSocketPath());
    auto sender = std::make_unique<SOAReportSender>(reportSocket);
    MessageHandler::Options options = m_dependencies.handlerOptions ? m_dependencies.handlerOptions() : MessageHandler::Options();
    // The daemon's stop ends a question to the scan server in progress.
    if (!options.stop)
        options.stop = PeerCallLimits{options.scanServerTimeout, nullptr}.WithStopOf(host).stop;
    // The handler must exist before the mount points are excluded, since that step gives up
    // without one, and the exclusions are handed over before the handler's thread starts.
    m_messageHandler = std::make_unique<MessageHandler>(std::move(sender), settings, MakeBackend(), std::move(options));
    ExcludeTimeMachineMountPoints();
    m_thread.setName("OnAccessMessageHandler");
    m_thread.start(*m_messageHandler);
}

void SubSystem::stop()
{
    // Cancel comes before join, which waits until the handler's run has returned. After a failed
    // init there is neither a handler nor a running thread, and both steps are skipped.
    if (m_messageHandler)
        m_messageHandler->Cancel();
    if (m_thread.isRunning())
        m_thread.join();
    m_logger.information("SCOA module stopped");
}

void SubSystem::settings_changed(unsigned int from, REASON_ENUM reason, void*)
{
    if (static_cast<int>(reason) == IgnoredReason)
        return;
    m_logger.information(
        Poco::format("SCOA module notified by %s, reason %d", VELTRA::FourCharText(from), static_cast<int>(reason)));
    ExcludeTimeMachineMountPoints();
    if (m_messageHandler)
        m_messageHandler->SendSettingsToBackend();
}

void SubSystem::Invoke(std::string name)
{
    if (!m_messageHandler)
        return;
    // Any name other than "ACTIVATE" switches the monitor off.
    m_messageHandler->Enabled(name == "ACTIVATE");
}

void SubSystem::ExcludeTimeMachineMountPoints()
{
    if (!m_messageHandler) {
        m_logger.error("OnAccess-MacOS _messageHandler is a nullptr.");
        return;
    }
    auto profile = m_messageHandler->ScanOnAccessSettings();
    if (!profile) {
        m_logger.error("SOA scan profile is nullptr.");
        return;
    }
    // A missing key counts as "not scanned", so the mount points are excluded by default.
    const bool scanned = profile->getBool(ScanProfileSettingKeys.at(16), false);
    if (scanned) {
        int excluded = Excluded;
        // Only the step from Excluded to Scanned has something to undo. From any other state the
        // exchange fails, and neither the delegate nor the paths are touched.
        if (!m_timeMachineState.compare_exchange_strong(excluded, Scanned))
            return;
        m_logger.information("time machine folder scanning is enabled.");
        *m_timeMachine -= Poco::delegate(this, &SubSystem::onDirectoryItemChanged);
        m_messageHandler->SetExcludePaths(MessageHandler::TimeMachine, {});
        return;
    }
    // exchange hands back the previous state: a settings change while already excluded ends here,
    // so the delegate is not added a second time.
    if (m_timeMachineState.exchange(Excluded) == Excluded)
        return;
    m_logger.information("time machine folder scanning is disabled.");
    *m_timeMachine += Poco::delegate(this, &SubSystem::onDirectoryItemChanged);
    // The current list is read after subscribing, so that a mount point appearing between the two
    // steps is not missed.
    m_messageHandler->SetExcludePaths(MessageHandler::TimeMachine, m_timeMachine->MountPoints());
}

void SubSystem::onDirectoryItemChanged(const void*, std::set<std::string>& mountPoints)
{
    // The state turns to Scanned before the delegate is removed, so a notification may still
    // arrive in between; applying it would bring back exclusions that are being cleared.
    if (m_timeMachineState != Excluded || !m_messageHandler)
        return;
    for (const auto& mountPoint : mountPoints)
        m_logger.information("Time Machine mount point: " + mountPoint);
    m_messageHandler->SetExcludePaths(MessageHandler::TimeMachine, mountPoints);
}

} // namespace VELTRA::RealTimeProtection
