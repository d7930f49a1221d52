#pragma once
// Whole seconds on the monotonic clock, counted from a start of its own (the system's
// start on Linux): the measure of idle times and intervals kept in seconds. A step of the
// wall clock (a time service setting the date) neither ends them early nor stretches them.
// Never a date: nothing counted on it is shown, stored or sent.
#include <chrono>
#include <ctime>

namespace Veltra {

inline std::time_t MonotonicSeconds()
{
    return static_cast<std::time_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace Veltra
