#pragma once
// Package identity of the program a source module is built into:
// VELTRA::PACKAGE_NAME, VELTRA::PACKAGE_VERSION and, on the client side,
// VELTRA::HQS_PACKAGE_VERSION.
//
// The identity belongs to the module, not to a library: each file that
// includes this header gets its own copies, chosen by a compile definition of
// its build target. Define exactly one of
//
//   VELTRA_PACKAGE_VLAVCLIENT    client daemon                 "VLAVCLIENT"
//   VELTRA_PACKAGE_VLB2BCLIENT   management agent, and the management-server
//                                connection code in every program "VLB2BCLIENT"
//   VELTRA_PACKAGE_VLAVSERVER    scan server, signature update tool "VLAVSERVER"
//   VELTRA_PACKAGE_VLAVCLIENTQT  the GUI                       "VLAVCLIENT-QT"
//
// for example in the target's CMakeLists.txt:
//   target_compile_definitions(vlavclientd_core PRIVATE VELTRA_PACKAGE_VLAVCLIENT)
//
// The GUI's version is the four-number form "15.5.0.1553", and it carries the
// application identifier VELTRA::APPLICATION_ID ("xx.veltra.vlavclient-qt").
// The client side's version is "15.5.1553" with the management-server form
// "15.5.0.1553". The scan-server side's version carries a build identifier:
// "15.5.1553-" followed by VELTRA_BUILD_ID (40 lower-case hexadecimal digits,
// e.g. the commit the program was built from; 40 zeros when not defined), and
// it has no HQS_PACKAGE_VERSION:
//   target_compile_definitions(vlavserver PRIVATE VELTRA_PACKAGE_VLAVSERVER
//                              VELTRA_BUILD_ID="${commit}")
#include <string>

#define VELTRA_VERSION_MAJOR 15
#define VELTRA_VERSION_MINOR 5
#define VELTRA_VERSION_BUILD 1553

#define VELTRA_IDENTITY_TEXT_(x) #x
#define VELTRA_IDENTITY_TEXT(x) VELTRA_IDENTITY_TEXT_(x)
#define VELTRA_CLIENT_VERSION_TEXT                                                                                     \
    VELTRA_IDENTITY_TEXT(VELTRA_VERSION_MAJOR) "." VELTRA_IDENTITY_TEXT(VELTRA_VERSION_MINOR) "." VELTRA_IDENTITY_TEXT( \
        VELTRA_VERSION_BUILD)
#define VELTRA_HQS_VERSION_TEXT                                                                                        \
    VELTRA_IDENTITY_TEXT(VELTRA_VERSION_MAJOR) "." VELTRA_IDENTITY_TEXT(VELTRA_VERSION_MINOR) ".0." VELTRA_IDENTITY_TEXT( \
        VELTRA_VERSION_BUILD)

#if (defined(VELTRA_PACKAGE_VLAVCLIENT) + defined(VELTRA_PACKAGE_VLB2BCLIENT) + defined(VELTRA_PACKAGE_VLAVSERVER) +  \
     defined(VELTRA_PACKAGE_VLAVCLIENTQT)) != 1
#error "Define exactly one of VELTRA_PACKAGE_VLAVCLIENT, VELTRA_PACKAGE_VLB2BCLIENT, VELTRA_PACKAGE_VLAVSERVER, VELTRA_PACKAGE_VLAVCLIENTQT"
#endif

namespace VELTRA {
namespace {

#if defined(VELTRA_PACKAGE_VLAVCLIENTQT)
const std::string PACKAGE_NAME = "VLAVCLIENT-QT";
const std::string PACKAGE_VERSION = VELTRA_HQS_VERSION_TEXT;
const std::string APPLICATION_ID = "xx.veltra.vlavclient-qt";
#elif defined(VELTRA_PACKAGE_VLAVCLIENT) || defined(VELTRA_PACKAGE_VLB2BCLIENT)
#if defined(VELTRA_PACKAGE_VLAVCLIENT)
const std::string PACKAGE_NAME = "VLAVCLIENT";
#else
const std::string PACKAGE_NAME = "VLB2BCLIENT";
#endif
const std::string PACKAGE_VERSION = VELTRA_CLIENT_VERSION_TEXT;
const std::string HQS_PACKAGE_VERSION = VELTRA_HQS_VERSION_TEXT;
#else
#ifndef VELTRA_BUILD_ID
#define VELTRA_BUILD_ID "0000000000000000000000000000000000000000"
#endif
static_assert(sizeof(VELTRA_BUILD_ID) == 41, "VELTRA_BUILD_ID must be 40 hexadecimal digits");
const std::string PACKAGE_NAME = "VLAVSERVER";
const std::string PACKAGE_VERSION = VELTRA_CLIENT_VERSION_TEXT "-" VELTRA_BUILD_ID;
#endif

} // namespace
} // namespace VELTRA
