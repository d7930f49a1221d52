#pragma once
// Whether a server certificate was issued for the host a client connected to. A host
// given as an IP address is matched against the certificate's IP entries only; a common
// name that happens to spell the address never passes. A host name is matched against the
// certificate's DNS entries, and against its common name only when the certificate has
// no subject alternative names at all (certificates made before those existed).
#include <openssl/x509.h>

#include <string>

namespace VELTRA {

bool IsIpAddressLiteral(const std::string& host);
bool CertificateNamesHost(X509* certificate, const std::string& host);

} // namespace VELTRA
