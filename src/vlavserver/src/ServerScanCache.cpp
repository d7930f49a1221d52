/*
 * Hands out the process-wide scan cache: the one set through use() if there is one, otherwise the
 * Poco application's subsystem, with Poco::NotFoundException when neither can be had.
 */
#include "vlavserver/ServerScanCache.h"

#include <Poco/Exception.h>
#include <Poco/Util/Application.h>

#include <atomic>

namespace VELTRA {

namespace {
std::atomic<ScanCache*> s_inPlace{nullptr};
}

ScanCache& ServerScanCache::get()
{
    if (ScanCache* cache = s_inPlace.load())
        return *cache;
    try {
        return Poco::Util::Application::instance().getSubsystem<ScanCache>();
    } catch (const Poco::NotFoundException&) {
        // Passed on unchanged; the broader handler below would wrap it.
        throw;
    } catch (const Poco::Exception& e) {
        // No application object at all.
        throw Poco::NotFoundException("scan cache", e.displayText());
    }
}

// The pointer is not owned, and null makes get() ask the application again.
void ServerScanCache::use(ScanCache* cache)
{
    s_inPlace.store(cache);
}

} // namespace VELTRA
