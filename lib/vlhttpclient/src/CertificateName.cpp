/*
 * Matches a host against the entries of an X.509 certificate: the host is first tried as an IPv4
 * or IPv6 address, which decides between the IP check and the name check.
 */
#include "vlhttpclient/CertificateName.h"

#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace VELTRA {

namespace {

// "[::1]" as written in a URL is the address ::1.
std::string WithoutBrackets(const std::string& host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

} // namespace

bool IsIpAddressLiteral(const std::string& host)
{
    const std::string bare = WithoutBrackets(host);
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, bare.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, bare.c_str(), buffer) == 1;
}

bool CertificateNamesHost(X509* certificate, const std::string& host)
{
    if (!certificate || host.empty())
        return false;
    if (IsIpAddressLiteral(host))
        return X509_check_ip_asc(certificate, WithoutBrackets(host).c_str(), 0) == 1;
    const bool hasAltNames = X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1) >= 0;
    // Without the flag X509_check_host would fall back to the common name when alternative names
    // exist but none is a DNS entry, such as IP entries only.
    const unsigned int flags = hasAltNames ? X509_CHECK_FLAG_NEVER_CHECK_SUBJECT : 0;
    return X509_check_host(certificate, host.c_str(), host.size(), flags, nullptr) == 1;
}

} // namespace VELTRA
