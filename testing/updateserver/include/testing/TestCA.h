#pragma once
// A certificate authority made at test time with the `openssl` command, in a private
// temporary folder removed with the object: a CA certificate and a server certificate for
// "localhost" and 127.0.0.1 that it signed. Clients trust it the way they trust any
// authority, through OpenSSL's CA setting (SSL_CERT_FILE): TrustScope sets it for this
// process, environment() gives it to child processes. Verification is never switched off.
#include "testing/TempRoot.h"

#include <map>
#include <string>
#include <vector>

namespace VeltraTesting {

class TestCA {
public:
    struct Certificate {
        std::string certFile;
        std::string keyFile;
    };

    TestCA();
    TestCA(const TestCA&) = delete;
    TestCA& operator=(const TestCA&) = delete;

    const std::string& caFile() const { return m_caFile; }
    // Subject alternative names "DNS:localhost" and "IP:127.0.0.1".
    const Certificate& server() const { return m_server; }
    // A further server certificate of this CA for other names ("DNS:x", "IP:a.b.c.d").
    Certificate issue(const std::string& commonName, const std::vector<std::string>& altNames) const;

    // What a child process needs to trust this CA.
    std::map<std::string, std::string> environment() const { return {{"SSL_CERT_FILE", m_caFile}}; }

    // Makes this process trust the CA (contexts created while it lives), restoring the
    // earlier setting afterwards.
    class TrustScope {
    public:
        explicit TrustScope(const TestCA& ca);
        ~TrustScope();
        TrustScope(const TrustScope&) = delete;
        TrustScope& operator=(const TrustScope&) = delete;

    private:
        std::string m_previous;
        bool m_hadPrevious = false;
    };

private:
    TempDir m_dir;
    std::string m_caFile;
    std::string m_caKey;
    Certificate m_server;
    mutable int m_serial = 1;
};

// Runs `openssl` with the arguments; throws std::runtime_error with its error output when
// it fails.
void RunOpenSsl(const std::vector<std::string>& arguments);

} // namespace VeltraTesting
