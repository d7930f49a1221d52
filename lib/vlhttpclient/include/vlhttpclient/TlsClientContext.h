#pragma once
// The TLS settings of the product's HTTPS clients: the server's certificate chain is
// verified (to a depth of 9) against the system's trusted authorities, OpenSSL's default
// locations, which SSL_CERT_FILE and SSL_CERT_DIR may point elsewhere; a chain that fails
// ends the handshake, no handler ever accepts it. The server's name is checked by the
// connection (CertificateName.h), which knows the host it was meant to reach.
#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace VELTRA {

class TlsClientContext {
public:
    static const std::string DefaultCipherList; // "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH"
    static constexpr int VerificationDepth = 9;

    // Throws Poco::Net::NetException when OpenSSL refuses the settings.
    explicit TlsClientContext(const std::string& cipherList = DefaultCipherList);
    ~TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    SSL_CTX* get() const { return m_context; }

private:
    SSL_CTX* m_context = nullptr;
};

} // namespace VELTRA
