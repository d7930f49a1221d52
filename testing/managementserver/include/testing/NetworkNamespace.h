#pragma once
// Tests whose code looks at the machine's network interfaces (an up Ethernet interface
// with an address, adapters whose names contain "en") run in a network namespace of their
// own, so they see a known set of links instead of the build machine's. The test body
// starts with VELTRA_IN_OWN_NETWORK_NAMESPACE(): the test binary then runs that one test
// again under `unshare -n`, where the body finds the loopback link up and a veth pair
// "en0" (10.231.0.1/24 and fd00:231::1/64) - "peer0" (10.231.0.2/24), both up. The outer
// run passes or fails with the inner one; where namespaces are not allowed (no root, no
// `unshare` or `ip`), the test is skipped with the reason.
#include <gtest/gtest.h>

#include <string>

namespace VeltraTesting {

class NetworkNamespace {
public:
    static const std::string En0Address;   // "10.231.0.1"
    static const std::string En0Address6;  // "fd00:231::1"
    static const std::string PeerAddress;  // "10.231.0.2"
    static const std::string Variable;     // set in the inner run

    struct Outcome {
        enum Kind { Inside, Passed, Failed, Unavailable } kind;
        std::string detail;
    };

    // Inside the namespace: sets up the links and returns Inside (Failed when that fails).
    // Outside: runs the current test inside one and returns how it went.
    static Outcome Enter();
    // True in the inner run.
    static bool Inside();
};

} // namespace VeltraTesting

#define VELTRA_IN_OWN_NETWORK_NAMESPACE()                                                                       \
    do {                                                                                                        \
        const auto veltraNetns = ::VeltraTesting::NetworkNamespace::Enter();                                    \
        if (veltraNetns.kind == ::VeltraTesting::NetworkNamespace::Outcome::Unavailable)                        \
            GTEST_SKIP() << "no network namespace of its own: " << veltraNetns.detail;                           \
        if (veltraNetns.kind != ::VeltraTesting::NetworkNamespace::Outcome::Inside) {                           \
            ASSERT_EQ(veltraNetns.kind, ::VeltraTesting::NetworkNamespace::Outcome::Passed) << veltraNetns.detail; \
            return;                                                                                             \
        }                                                                                                       \
    } while (0)
