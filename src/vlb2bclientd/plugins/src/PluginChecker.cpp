/*
 * Runs a given callback at once and then after every interval until cancelled, and finds the first
 * existing path in a list.
 */
#include "vlb2bclientd/PluginChecker.h"

#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

namespace B2B {

PluginChecker::PluginChecker(std::function<void()> pass, long intervalMilliseconds)
    : m_pass(std::move(pass)), m_interval(intervalMilliseconds)
{
}

void PluginChecker::run()
{
    while (m_running) {
        m_pass();
        m_wake.tryWait(m_interval);
    }
}

void PluginChecker::cancel()
{
    // Cleared before the wake-up, so that the woken loop sees it and ends without another pass.
    m_running = false;
    m_wake.set();
}

std::string PluginChecker::FirstExisting(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        const std::string full = Veltra::SystemPath(path);
        try {
            if (Poco::File(full).exists())
                return full;
        } catch (const Poco::Exception&) {
        }
    }
    return {};
}

} // namespace B2B
