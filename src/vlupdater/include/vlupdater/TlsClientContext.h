#pragma once
// The TLS client context of the updater's HTTPS sessions, for both servers: the server's
// certificate chain is verified against the system's trusted authorities (OpenSSL's
// default locations; SSL_CERT_FILE and SSL_CERT_DIR may point elsewhere), with a chain
// depth of at most 9, and its host name is checked, loopback names included: an address
// against the certificate's IP entries only, a name against its DNS entries. A server
// that fails is refused; nothing ever asks whether to go on.
#include "vlhttpclient/TlsClientContext.h"

#include <memory>
#include <string>

namespace VlUpdater::Update {

class TlsClientContext {
public:
    using Pointer = std::shared_ptr<VELTRA::TlsClientContext>;
    static const std::string CipherList; // "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH"
    static constexpr int VerificationDepth = VELTRA::TlsClientContext::VerificationDepth;

    // A fresh context (the trusted authorities are read now), installed as the default.
    static Pointer Install();
    // The installed default; installs one first when there is none yet.
    static Pointer Current();
    // Forgets the installed default.
    static void Shutdown();
};

} // namespace VlUpdater::Update
