// Built as a module of the GUI.
#define VELTRA_PACKAGE_VLAVCLIENTQT
#include "vlavclientintf/PackageIdentity.h"

#include "IdentityProbe.h"

IdentityProbe GuiIdentity() { return {VELTRA::PACKAGE_NAME, VELTRA::PACKAGE_VERSION, VELTRA::APPLICATION_ID}; }
