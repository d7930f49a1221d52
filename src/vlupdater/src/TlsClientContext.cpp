/*
 * Keeps one TLS context for the whole process behind a mutex: Install replaces it, Current returns
 * it or installs one on demand, and Shutdown gives up this reference while other holders keep
 * theirs.
 */
#include "vlupdater/TlsClientContext.h"

#include <mutex>

namespace VlUpdater::Update {

const std::string TlsClientContext::CipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

namespace {
std::mutex installMutex;
TlsClientContext::Pointer installed;
} // namespace

TlsClientContext::Pointer TlsClientContext::Install()
{
    auto context = std::make_shared<VELTRA::TlsClientContext>(CipherList);
    std::lock_guard<std::mutex> lock(installMutex);
    installed = context;
    return context;
}

TlsClientContext::Pointer TlsClientContext::Current()
{
    {
        std::lock_guard<std::mutex> lock(installMutex);
        if (installed)
            return installed;
    }
    // Called after the lock is released, because Install takes the same non-recursive mutex.
    return Install();
}

void TlsClientContext::Shutdown()
{
    std::lock_guard<std::mutex> lock(installMutex);
    installed.reset();
}

} // namespace VlUpdater::Update
