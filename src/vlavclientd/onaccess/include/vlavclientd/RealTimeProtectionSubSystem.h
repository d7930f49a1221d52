#pragma once
// The on-access protection module (type id "SCOA"): at initialisation it builds the
// report sender, the back-end client that fits the system (the kernel extension on macOS
// before 10.15, the on-access daemon's control socket everywhere else) and the message
// handler, and runs the handler on a thread of its own; it passes every settings change
// on to the handler and keeps the mount points of Time Machine backups out of on-access
// scanning unless the on-access profile asks for them to be scanned.
#include "vlavclientd/IClientModule.h"
#include "vlavclientd/Scheduler.h"
#include "vlavclientd/onaccess/MessageHandler.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/TimeMachineMountPoint.h"

#include <Poco/Logger.h>
#include <Poco/Thread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace VELTRA::RealTimeProtection {

class SubSystem : public IClientModule, public VELTRA::IScheduledItem {
public:
    enum class Backend { KernelExtension, EndpointSecurity };
    enum TimeMachineState : int { Undecided = 0, Scanned = 1, Excluded = 2 };
    // Notices with this reason cause no work.
    static constexpr int IgnoredReason = 7;

    // What the module builds; every empty member takes the daemon's own.
    struct Dependencies {
        std::function<std::unique_ptr<ControlInterface>()> backend;
        std::function<MessageHandler::Options()> handlerOptions;
        std::string volumesFolder;
    };

    SubSystem();
    explicit SubSystem(Dependencies dependencies);
    ~SubSystem() override;

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;
    bool is_installed() override { return true; }
    // "ACTIVATE" switches on-access scanning on, any other name off.
    void Invoke(std::string name) override;

    // The back end for a layout and system version: macOS before 10.15 (or a version
    // that cannot be read) has the kernel extension; every other system the on-access
    // daemon.
    static Backend ChooseBackend(Veltra::ProgramInfo::Layout layout, const std::string& osVersion);

    TimeMachineState TimeMachine() const { return static_cast<TimeMachineState>(m_timeMachineState.load()); }
    MessageHandler* Handler() { return m_messageHandler.get(); }

private:
    void ExcludeTimeMachineMountPoints();
    void onDirectoryItemChanged(const void* sender, std::set<std::string>& mountPoints);
    std::unique_ptr<ControlInterface> MakeBackend();

    Poco::Thread m_thread;
    IHost* m_host = nullptr;
    std::unique_ptr<MessageHandler> m_messageHandler;
    Dependencies m_dependencies;
    std::unique_ptr<TimeMachineMountPoint> m_timeMachine;
    std::atomic<int> m_timeMachineState{Undecided};
    Poco::Logger& m_logger;
};

} // namespace VELTRA::RealTimeProtection
