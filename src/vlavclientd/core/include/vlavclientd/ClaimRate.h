#pragma once
// How fast a user other than root may make ids his. The first JOBSTART or report of a
// fresh on-demand scan id, and a new job of his, record him as the id's owner in the
// report database, beside the rows stored under it; the front ends take a fresh id for
// every scan, so no number of them over a user's lifetime can be too many, but they come
// at the pace of scans. Each user has a bucket of ids that holds at most one minute's
// worth and refills at the rate allowed; an id the bucket has none for is refused.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

#include <sys/types.h>

class ClaimRate {
public:
    using Clock = std::chrono::steady_clock;

    // New ids a user may make his in a minute; the key of the daemon's configuration file
    // may set another number (0: none at all).
    static constexpr int NewIdsPerMinute = 60;
    static constexpr const char* NewIdsPerMinuteKey = "NewIdsPerMinute";

    // The daemon's one account of its users' new ids.
    static ClaimRate& instance();

    explicit ClaimRate(std::function<Clock::time_point()> clock = &Clock::now);

    // Takes one new id of the user's at `perMinute` ids a minute; false when he has none
    // left for now.
    bool Take(uid_t uid, int perMinute);

private:
    struct Bucket {
        double ids;
        Clock::time_point at;
    };

    const std::function<Clock::time_point()> m_clock;
    std::mutex m_lock;
    std::map<uid_t, Bucket> m_buckets;
};
