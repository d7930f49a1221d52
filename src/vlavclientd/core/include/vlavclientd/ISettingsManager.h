#pragma once
// The module framework lives in a library: the client daemon and the management agent
// share it.
#include "clientmodule/ISettingsManager.h"

#include <cstddef>
#include <functional>
#include <memory>

// Most reports a user's queue (on-access reports, reports of the GUI's jobs) holds.
inline constexpr std::size_t UserReportQueueLimit = 10000;

// Appends a report to a user's queue, first dropping the oldest while the queue holds
// `limit` or more and the writer has not been cancelled. With several writers at once the
// queue may pass the limit by their number for a moment.
inline void PushToUserQueue(ReportQueue_t& queue, std::shared_ptr<VELTRA::ISettings> report, std::size_t limit,
                            const std::function<bool()>& cancelled)
{
    std::shared_ptr<VELTRA::ISettings> dropped;
    while (queue.size() >= limit && !(cancelled && cancelled()))
        queue.try_pop(dropped);
    queue.push(std::move(report));
}
