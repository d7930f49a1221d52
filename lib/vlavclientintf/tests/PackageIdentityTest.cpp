/*
 * Compares the names and versions that separately built modules report, to show that the constants
 * each one was compiled with survive being linked together.
 */
#include "IdentityProbe.h"

#include <gtest/gtest.h>

namespace {

// Modules of different programs linked into one binary keep their own identity.
TEST(PackageIdentity, EachModuleCarriesItsProgramsIdentity)
{
    const IdentityProbe client = ClientIdentity();
    EXPECT_EQ(client.name, "VLAVCLIENT");
    EXPECT_EQ(client.version, "15.5.1553");
    EXPECT_EQ(client.hqsVersion, "15.5.0.1553");

    const IdentityProbe agent = AgentIdentity();
    EXPECT_EQ(agent.name, "VLB2BCLIENT");
    EXPECT_EQ(agent.version, "15.5.1553");
    EXPECT_EQ(agent.hqsVersion, "15.5.0.1553");

    const IdentityProbe server = ServerIdentity();
    EXPECT_EQ(server.name, "VLAVSERVER");
    // The server's version carries a 40-digit hexadecimal suffix after a dash, which the client's
    // and the agent's do not.
    EXPECT_EQ(server.version, "15.5.1553-0123456789abcdef0123456789abcdef01234567");

    const IdentityProbe gui = GuiIdentity();
    EXPECT_EQ(gui.name, "VLAVCLIENT-QT");
    EXPECT_EQ(gui.version, "15.5.0.1553");
    EXPECT_EQ(gui.hqsVersion, "xx.veltra.vlavclient-qt");
}

} // namespace
