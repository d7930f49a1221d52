#pragma once
// Waits, boundedly, for what another thread or process does: true once `condition`
// holds, false when it still does not after `limit`.
#include <chrono>
#include <functional>
#include <thread>

namespace DaemonTest {

inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::steady_clock::duration limit = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace DaemonTest
