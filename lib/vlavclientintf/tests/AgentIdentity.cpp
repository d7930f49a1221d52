// Built as management-server connection code.
#define VELTRA_PACKAGE_VLB2BCLIENT
#include "vlavclientintf/PackageIdentity.h"

#include "IdentityProbe.h"

IdentityProbe AgentIdentity() { return {VELTRA::PACKAGE_NAME, VELTRA::PACKAGE_VERSION, VELTRA::HQS_PACKAGE_VERSION}; }
