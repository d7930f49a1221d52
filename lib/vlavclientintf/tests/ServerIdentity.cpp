// Built as a scan-server module with a build identifier.
#define VELTRA_PACKAGE_VLAVSERVER
#define VELTRA_BUILD_ID "0123456789abcdef0123456789abcdef01234567"
#include "vlavclientintf/PackageIdentity.h"

#include "IdentityProbe.h"

IdentityProbe ServerIdentity() { return {VELTRA::PACKAGE_NAME, VELTRA::PACKAGE_VERSION, ""}; }
