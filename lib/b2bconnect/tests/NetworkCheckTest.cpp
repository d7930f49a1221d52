// Whether a usable network interface exists, in a network namespace of the test's own.
#include "b2bconnect/HQSSrvConnection.h"

#include "testing/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Takes the network away from one session step by step and expects connect_server to notice each
// time.
TEST(NetworkCheck, AnUpEthernetInterfaceWithAnAddressIsNeeded)
{
    // Must come first: the ip commands below would otherwise change the machine's own interfaces.
    VELTRA_IN_OWN_NETWORK_NAMESPACE();
    VELTRA::HQSSrvConnection session("127.0.0.1", false, 80);
    EXPECT_TRUE(session.connect_server());

    ASSERT_EQ(std::system("ip link set en0 down && ip link set peer0 down"), 0);
    EXPECT_FALSE(session.connect_server()) << "down interfaces count";
    // The links come back up before the flush, so only the missing addresses can explain the
    // failure.
    ASSERT_EQ(std::system("ip link set en0 up && ip link set peer0 up && ip addr flush dev en0 && "
                          "ip addr flush dev peer0"),
              0);
    EXPECT_FALSE(session.connect_server()) << "interfaces without an address count";
    ASSERT_EQ(std::system("ip link del en0"), 0);
    EXPECT_FALSE(session.connect_server()) << "the loopback link counts";
}

} // namespace
