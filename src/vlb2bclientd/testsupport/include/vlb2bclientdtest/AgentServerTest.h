#pragma once
// The fixture of the tests that run the real vlb2bclientd against the test management
// server: a temporary root, the server on loopback with a test CA the agent trusts, and
// the agent. The agent runs as root only, so its tests are skipped for other users.
#include "vlb2bclientdtest/AgentProcess.h"

#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

namespace AgentTest {

class AgentServerTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the agent runs as root only";
    }
    // A failed test shows what the agent logged (with times and threads).
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "agent log:\n" << agent.Log() << std::endl;
    }
    // The server's address as the connection file names it.
    std::string Address() const { return "localhost:" + std::to_string(server.port()); }

    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestHttpsServer server{*s_ca};
    VeltraTesting::ManagementServerScenario hqs{server};
    Agent agent{root, s_ca->environment()};
};

} // namespace AgentTest
