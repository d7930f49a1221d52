#pragma once
// The TLS client context of the updater's HTTPS sessions, for both servers: the server's
// certificate chain is verified against the system's trusted authorities (OpenSSL's
// default locations; SSL_CERT_FILE and SSL_CERT_DIR may point elsewhere), with a chain
// depth of at most 9, and its host name is checked, loopback names included. A server
// that fails is refused: the context is installed as the TLS layer's default together
// with a handler that rejects every failing certificate, so the framework's own default
// (which asks on the console whether to go on) is never used.
#include <Poco/Net/Context.h>

#include <string>

namespace VlUpdater::Update {

class TlsClientContext {
public:
    static const std::string CipherList; // "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH"
    static constexpr int VerificationDepth = 9;

    // A fresh context (the trusted authorities are read now), installed as the default.
    static Poco::Net::Context::Ptr Install();
    // The installed default; installs one first when there is none yet.
    static Poco::Net::Context::Ptr Current();
    // Shuts the TLS library down when a context was installed.
    static void Shutdown();
};

} // namespace VlUpdater::Update
