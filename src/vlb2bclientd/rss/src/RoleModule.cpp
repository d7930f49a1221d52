/*
 * Runs a role's pass() in a loop on its own thread. init() sets up the host, the settings, the
 * stop signal and the scan server link before it starts the thread, since the passes use them
 * without a lock. stop() undoes this in order and may be called repeatedly.
 */
#include "vlb2bclientd/RoleModule.h"

#include <Poco/Event.h>
#include <Poco/Runnable.h>

#include <atomic>

namespace B2B {

class RoleModule::Runnable : public Poco::Runnable {
public:
    Runnable(RoleModule& module, long wakeMilliseconds) : m_module(module), m_wakeMilliseconds(wakeMilliseconds) {}
    void run() override
    {
        int count = 0;
        while (m_running) {
            m_module.pass(count);
            m_event.tryWait(m_wakeMilliseconds);
        }
    }
    void cancel()
    {
        // The flag must fall before the event is set, or the woken thread could start another
        // pass. A set event is remembered, so a cancel during a pass ends the following wait at
        // once.
        m_running = false;
        m_event.set();
    }

private:
    RoleModule& m_module;
    const long m_wakeMilliseconds;
    Poco::Event m_event{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> m_running{true};
};

RoleModule::RoleModule(const Options& options, const std::string& name)
    : m_logger(Poco::Logger::get(name)),
      m_frame(options),
      m_name(name),
      m_stopSignal(std::make_shared<VELTRA::AbortSignal>()),
      m_thread(name)
{
    m_scanServer = m_frame.scanServer ? m_frame.scanServer
                                      : LocalScanServer(m_stopSignal, ScanServerTimeoutMilliseconds);
}

RoleModule::~RoleModule() { stop(); }

void RoleModule::init(IHost* host)
{
    m_host = host;
    m_settingsManager = host ? host->get_settings_manager() : nullptr;
    m_stopSignal = StopSignal(host);
    if (!m_frame.scanServer)
        m_scanServer = LocalScanServer(m_stopSignal, ScanServerTimeoutMilliseconds);
    if (!m_frame.startThread)
        return;
    m_runnable = std::make_unique<Runnable>(*this, RoleWake(m_settingsManager, m_frame.wakeMilliseconds));
    m_thread.start(*m_runnable);
}

void RoleModule::stop()
{
    if (!m_runnable)
        return;
    // Raised first, so a pass held up in a scan server request returns and the join can finish.
    m_stopSignal->raise();
    m_runnable->cancel();
    if (m_thread.isRunning())
        m_thread.join();
    // Only after the join, as the thread runs inside this object.
    m_runnable.reset();
}

VELTRA::LightAgentClientStorage& RoleModule::storage()
{
    return m_frame.storage ? *m_frame.storage : VELTRA::LightAgentClientStorage::instance();
}

std::shared_ptr<VELTRA::IConnectorWrapper> RoleModule::Connection()
{
    return RoleConnection(m_host, m_logger, m_name);
}

} // namespace B2B
