// The name check on certificates of a test CA, made with the openssl command.
#include "vlhttpclient/CertificateName.h"

#include "testing/TestCA.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <cstdio>
#include <memory>

namespace {

using VeltraTesting::TestCA;

std::unique_ptr<X509, decltype(&X509_free)> Load(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    X509* certificate = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
    if (file)
        std::fclose(file);
    return {certificate, &X509_free};
}

TEST(CertificateName, AddressesMatchIpEntriesAndNamesDnsEntries)
{
    TestCA ca;
    const struct {
        const char* commonName;
        std::vector<std::string> altNames;
        const char* host;
        bool accepted;
    } cases[] = {
        // An address spelled by the common name but not among the IP entries.
        {"10.9.8.7", {"IP:10.9.8.99"}, "10.9.8.7", false},
        {"10.9.8.7", {"IP:10.9.8.99"}, "10.9.8.99", true},
        {"127.0.0.1", {"DNS:localhost"}, "127.0.0.1", false},
        {"localhost", {"DNS:localhost", "IP:127.0.0.1"}, "127.0.0.1", true},
        {"localhost", {"DNS:localhost", "IP:127.0.0.1"}, "LocalHost", true},
        {"localhost", {"DNS:localhost", "IP:::1"}, "[::1]", true},
        {"localhost", {"DNS:localhost", "IP:127.0.0.1"}, "[::1]", false},
        // A name spelled by the common name of a certificate with alternative names only.
        {"server.example", {"IP:127.0.0.1"}, "server.example", false},
        // Without alternative names the common name still counts.
        {"server.example", {}, "server.example", true},
        {"server.example", {}, "other.example", false},
        {"10.9.8.7", {}, "10.9.8.7", false},
        {"any", {"DNS:*.test.example"}, "a.test.example", true},
        {"any", {"DNS:*.test.example"}, "a.b.test.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commonName) + " for " + c.host);
        const auto certificate = Load(ca.issue(c.commonName, c.altNames).certFile);
        ASSERT_TRUE(certificate);
        EXPECT_EQ(VELTRA::CertificateNamesHost(certificate.get(), c.host), c.accepted);
    }
    EXPECT_FALSE(VELTRA::CertificateNamesHost(nullptr, "localhost"));
}

TEST(CertificateName, IpLiterals)
{
    for (const char* host : {"10.9.8.7", "::1", "[::1]", "fd00:231::1"})
        EXPECT_TRUE(VELTRA::IsIpAddressLiteral(host)) << host;
    for (const char* host : {"localhost", "10.9.8", "10.9.8.7.example", "", "[localhost]"})
        EXPECT_FALSE(VELTRA::IsIpAddressLiteral(host)) << host;
}

} // namespace
