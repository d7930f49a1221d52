#include "iobasescan/ScanCacheAccess.h"

#include "scancache/ScanCache.h"

#include <Poco/Exception.h>
#include <Poco/Util/Application.h>

#include <atomic>

namespace VELTRA::RemoteScanCache {

namespace {
std::atomic<ScanCache*> g_inPlace{nullptr};
}

ScanCache* get()
{
    if (ScanCache* cache = g_inPlace.load())
        return cache;
    try {
        return &Poco::Util::Application::instance().getSubsystem<ScanCache>();
    } catch (const Poco::Exception&) {
        // No application (a tool, a test) or no cache registered: no hashing.
        return nullptr;
    }
}

void use(ScanCache* cache)
{
    g_inPlace.store(cache);
}

} // namespace VELTRA::RemoteScanCache
