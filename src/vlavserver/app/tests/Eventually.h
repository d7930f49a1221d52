#pragma once
// Waits (bounded, 20 s) until `done` holds; false when it never did.
#include <chrono>
#include <thread>

template <typename F>
bool eventually(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
