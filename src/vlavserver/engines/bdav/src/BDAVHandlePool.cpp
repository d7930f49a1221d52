/*
 * Builds engine instances configured for a scan profile, wraps each in an object that deletes it,
 * and reuses idle ones through the base pool. init has to supply the entry points and callbacks
 * before handle can create an instance. A pooled handle keeps its options, so only a new instance
 * goes through the configuration calls. Idle handles are removed by profile or by age.
 */
#include "bdav/BDAVHandlePool.h"

#include "bdav/BDAVProfile.h"

#include "vlutil/MonotonicSeconds.h"

#include <Poco/Exception.h>

#include <cstdint>

namespace VELTRA {

using namespace BDCore;

BDAVHandlePool::BDHandleWrapper::BDHandleWrapper(const TBDCore& core)
    : m_logger(Poco::Logger::get("vlavserver.BDHandleWrapper")), m_core(core)
{
}

BDAVHandlePool::BDHandleWrapper::~BDHandleWrapper()
{
    if (instance && m_core.CoreDeleteInstance(instance) != 0)
        m_logger.error("Failed to delete the BD engine handle.");
}

BDAVHandlePool::BDAVHandlePool(Clock clock, double maxIdleSeconds)
    : m_logger(Poco::Logger::get("vlavserver.BDAVHandlePool")),
      m_clock(clock ? std::move(clock) : Clock(Veltra::MonotonicSeconds)),
      m_maxIdleSeconds(maxIdleSeconds)
{
}

BDAVHandlePool::~BDAVHandlePool()
{
    // Instances must go while the entry points are still valid.
    Poco::FastMutex::ScopedLock lock(_lock);
    _pool.clear();
}

void BDAVHandlePool::init(const TBDCore& core, const bdcback64_t& callbacks, BDCoreUpdateFn detection,
                          ObjectCallback perObject)
{
    m_core = core;
    m_callbacks = callbacks;
    m_detection = detection;
    m_perObject = perObject;
}

AHandlePool::HandlePtr BDAVHandlePool::handle(const ProfilePtr& profile, ScanProfile::EngineSection section)
{
    // The base pool is keyed by profile alone and ignores the section, so the value passed here
    // has no effect.
    HandlePtr wrapper = AHandlePool::handle(profile, ScanProfile::unknown);
    if (wrapper && wrapper->instance)
        return wrapper;
    if (!wrapper)
        wrapper = std::make_shared<BDHandleWrapper>(m_core);

    // A missing entry point or a failed creation gives back a wrapper without an instance, so
    // callers must test the instance as well as the pointer.
    void* instance = m_core.CoreNewInstance ? m_core.CoreNewInstance() : nullptr;
    if (!instance) {
        m_logger.error("Invalid BD core handle returned when creating a new instance.");
        return wrapper;
    }
    // Owned by the wrapper from here on, so an exception below still deletes it.
    wrapper->instance = instance;
    if (profile.isNull())
        throw Poco::NullPointerException("no scan profile to configure the BD engine handle");
    const BDAVProfile bdProfile(profile);
    const uint32_t archives = profile->scanArchives(section) ? 1 : 0;

    // The core gets the address of the pool's own table, not of a local copy, so the pool has to
    // outlive the instances it configures.
    m_core.CoreSet(instance, OptFileCallbacks, &m_callbacks);
    m_core.CoreSet(instance, OptDetectionCallback, m_detection);
    m_core.CoreSet(instance, Opt69, 1);
    m_core.CoreSet(instance, Opt100, 1);
    if (m_core.CoreSet(instance, OptInternalCache, 1) != 0)
        m_logger.error("Enabling internal BD engine cache failed");
    m_core.CoreSet(instance, OptScanArchives, archives);
    m_core.CoreSet(instance, OptScanArchivesExtra, archives);
    m_core.CoreSet(instance, OptScanEmail, bdProfile.scanEmail(section));
    m_core.CoreSet(instance, OptHeuristics, bdProfile.heuristics(section));
    m_core.CoreSet(instance, OptArchiveLimit, static_cast<uint64_t>(profile->maxArchiveSize(section)));
    m_core.CoreSet(instance, OptMaxArchiveDepth, profile->maxArchiveDepth());
    m_core.CoreSet(instance, Opt87, 1);

    // Read once, when the instance is configured. releaseHandle compares this time with the
    // profile's last change, and cleanHandles measures age from it, so reuse does not make a
    // handle younger.
    wrapper->created = m_clock();
    return wrapper;
}

// A null profile stands for all profiles. Handles out on a scan are not in the map and stay
// untouched. An emptied stack keeps its map entry, which the base pool's handle treats like a
// missing one.
void BDAVHandlePool::deleteHandles(const ProfilePtr& profile)
{
    Poco::FastMutex::ScopedLock lock(_lock);
    for (auto& [p, stack] : _pool) {
        if (!profile.isNull() && p.get() != profile.get())
            continue;
        while (!stack.empty())
            stack.pop();
    }
}

void BDAVHandlePool::cleanHandles(const ProfilePtr& profile)
{
    Poco::FastMutex::ScopedLock lock(_lock);
    const std::time_t now = m_clock();
    for (auto& [p, stack] : _pool) {
        if (!profile.isNull() && p.get() != profile.get())
            continue;
        // Stops at the first handle within the limit. With a limit of 600 seconds an age of 600
        // stays and 601 goes.
        while (!stack.empty() && std::difftime(now, stack.top()->created) > m_maxIdleSeconds)
            stack.pop();
    }
}

} // namespace VELTRA
