#pragma once
// The thread shape of the plug-in modules' installation checks: one pass as soon as the
// thread starts, then one after every wait of `interval` (a minute), until cancelled.
// cancel() clears the running flag before it wakes the wait, so the loop ends at once.
#include <Poco/Event.h>
#include <Poco/Runnable.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace B2B {

class PluginChecker : public Poco::Runnable {
public:
    static constexpr long IntervalMilliseconds = 60000;

    PluginChecker(std::function<void()> pass, long intervalMilliseconds);
    void run() override;
    void cancel();

    // The first of `paths` (installation-root paths) that exists; empty when none does.
    static std::string FirstExisting(const std::vector<std::string>& paths);

private:
    const std::function<void()> m_pass;
    const long m_interval;
    Poco::Event m_wake{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> m_running{true};
};

} // namespace B2B
