#pragma once
// Every change of a scan job's status goes through here. The status is written by the
// command tasks (a deletion or stop a client asks for, the end a scan reports), by the
// scan runs and by the scan module's job pass, each on a thread of its own. A change that
// depends on the status it finds (a run marked working unless it was asked to end, an end
// recorded only over a running status) reads and writes under one lock, and a deletion
// once asked for is never written over: otherwise a deletion that comes between the
// reading and the writing is lost, and the deleted job stays and runs again.
#include "vlavclientintf/ISettings.h"

#include <functional>
#include <memory>

class JobStatusChange {
public:
    static constexpr int DeleteRequested = 8;

    // Sets the job's status to `to` when the job is not asked to be deleted and
    // `allowed` (given the status found; none: any) holds. True when it was set.
    // `before` runs, under the same lock, just before the status is written (and only
    // then): whoever sees the new status sees what it did too.
    static bool Set(const std::shared_ptr<VELTRA::ISettings>& job, int to,
                    const std::function<bool(int)>& allowed = {}, const std::function<void()>& before = {});
    // The job's status as it stands (0 when unset).
    static int Of(const std::shared_ptr<VELTRA::ISettings>& job);
};
