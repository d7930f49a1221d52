/*
 * Limits how fast each user may take new ids, with one token bucket per uid in a shared instance
 * guarded by a mutex.
 */
#include "vlavclientd/ClaimRate.h"

#include <algorithm>

ClaimRate& ClaimRate::instance()
{
    static ClaimRate rate;
    return rate;
}

ClaimRate::ClaimRate(std::function<Clock::time_point()> clock) : m_clock(std::move(clock)) {}

bool ClaimRate::Take(uid_t uid, int perMinute)
{
    if (perMinute <= 0)
        return false;
    const auto now = m_clock();
    std::lock_guard<std::mutex> lock(m_lock);
    // A user seen for the first time starts with a full bucket.
    auto [it, added] = m_buckets.try_emplace(uid, Bucket{static_cast<double>(perMinute), now});
    Bucket& bucket = it->second;
    if (!added && now > bucket.at) {
        const double seconds = std::chrono::duration<double>(now - bucket.at).count();
        // At 30 a minute, 4 seconds add 2 ids, and the sum is capped at 30.
        bucket.ids = std::min<double>(perMinute, bucket.ids + seconds * perMinute / 60.0);
    }
    // The time was read before the lock, so it may be older than the stored one.
    bucket.at = std::max(bucket.at, now);
    if (bucket.ids < 1.0)
        return false;
    bucket.ids -= 1.0;
    return true;
}
