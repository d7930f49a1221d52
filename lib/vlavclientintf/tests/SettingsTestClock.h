#pragma once
// A stamp clock for tests: fixed until the test moves it.
#include "vlavclientintf/SettingsText.h"

#include <atomic>
#include <memory>

namespace VeltraSettingsTest {

struct ManualClock {
    std::shared_ptr<std::atomic<long long>> now = std::make_shared<std::atomic<long long>>(1700000000);
    VELTRA::SettingsClock fn() const
    {
        auto n = now;
        return [n] { return n->load(); };
    }
};

} // namespace VeltraSettingsTest
