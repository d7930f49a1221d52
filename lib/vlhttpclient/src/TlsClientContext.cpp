#include "vlhttpclient/TlsClientContext.h"

#include <Poco/Net/NetException.h>

#include <openssl/err.h>

namespace VELTRA {

const std::string TlsClientContext::DefaultCipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

TlsClientContext::TlsClientContext(const std::string& cipherList)
{
    OPENSSL_init_ssl(0, nullptr);
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context)
        throw Poco::Net::NetException("cannot create a TLS client context");
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_verify_depth(m_context, VerificationDepth);
    // Reads SSL_CERT_FILE and SSL_CERT_DIR when they are set, the system's store otherwise.
    SSL_CTX_set_default_verify_paths(m_context);
    if (SSL_CTX_set_cipher_list(m_context, cipherList.c_str()) != 1) {
        SSL_CTX_free(m_context);
        ERR_clear_error();
        throw Poco::Net::NetException("cipher list refused: " + cipherList);
    }
    // A write that has to wait is repeated with the same bytes, possibly from another
    // place in memory once the caller's buffer moved on.
    SSL_CTX_set_mode(m_context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsClientContext::~TlsClientContext()
{
    SSL_CTX_free(m_context);
}

} // namespace VELTRA
