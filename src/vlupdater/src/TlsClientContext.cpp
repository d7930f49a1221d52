#include "vlupdater/TlsClientContext.h"

#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>

#include <mutex>

namespace VlUpdater::Update {

const std::string TlsClientContext::CipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

namespace {
std::mutex installMutex;
Poco::Net::Context::Ptr installed;
} // namespace

Poco::Net::Context::Ptr TlsClientContext::Install()
{
    std::lock_guard<std::mutex> lock(installMutex);
    if (!installed)
        Poco::Net::initializeSSL(); // once; the application shuts the library down at its end
    // VERIFY_STRICT: the relaxed mode would let the host name of a loopback server pass.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::CLIENT_USE, "", "", "",
                                                             Poco::Net::Context::VERIFY_STRICT, VerificationDepth,
                                                             true, CipherList);
    Poco::Net::SSLManager::instance().initializeClient(nullptr, new Poco::Net::RejectCertificateHandler(false),
                                                       context);
    installed = context;
    return context;
}

Poco::Net::Context::Ptr TlsClientContext::Current()
{
    {
        std::lock_guard<std::mutex> lock(installMutex);
        if (installed)
            return installed;
    }
    return Install();
}

void TlsClientContext::Shutdown()
{
    std::lock_guard<std::mutex> lock(installMutex);
    if (!installed)
        return;
    installed = nullptr;
    Poco::Net::uninitializeSSL();
}

} // namespace VlUpdater::Update
