/*
 * Keeps idle engine handles in one stack per scan profile, so that a scan can take a configured
 * handle and give it back afterwards. A handle in use is not in the pool, and the methods share
 * one mutex for every access to the map.
 */
#include "bdav/AHandlePool.h"

#include <Poco/Exception.h>

namespace VELTRA {

AHandlePool::HandlePtr AHandlePool::handle(const ProfilePtr& profile, ScanProfile::EngineSection)
{
    Poco::FastMutex::ScopedLock lock(_lock);
    auto it = _pool.find(profile);
    if (it == _pool.end() || it->second.empty())
        return {};
    HandlePtr top = it->second.top();
    it->second.pop();
    return top;
}

void AHandlePool::releaseHandle(const ProfilePtr& profile, const HandlePtr& handle)
{
    Poco::FastMutex::ScopedLock lock(_lock);
    if (profile.isNull())
        throw Poco::NullPointerException("releaseHandle without a profile");
    if (!handle)
        return;
    // Equal times count as changed: with both at 100 the handle is not stored.
    if (profile->updateTime() >= static_cast<int64_t>(handle->created))
        return; // the profile changed since the instance was configured
    _pool[profile].push(handle);
}

size_t AHandlePool::idleCount(const ProfilePtr& profile) const
{
    Poco::FastMutex::ScopedLock lock(_lock);
    size_t n = 0;
    for (const auto& [p, stack] : _pool)
        if (profile.isNull() || p.get() == profile.get())
            n += stack.size();
    return n;
}

} // namespace VELTRA
