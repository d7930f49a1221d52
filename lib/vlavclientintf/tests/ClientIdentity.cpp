// Built as a client-daemon module.
#define VELTRA_PACKAGE_VLAVCLIENT
#include "vlavclientintf/PackageIdentity.h"

#include "IdentityProbe.h"

IdentityProbe ClientIdentity() { return {VELTRA::PACKAGE_NAME, VELTRA::PACKAGE_VERSION, VELTRA::HQS_PACKAGE_VERSION}; }
