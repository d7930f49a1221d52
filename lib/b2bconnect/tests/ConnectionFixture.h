/*
 * Gives connection tests their surroundings: the CA is made once per suite, the other parts anew
 * for each test.
 */
#pragma once
// A temporary root, a test CA this process trusts, and a TLS test server playing the
// management server.
#include "testing/LogCapture.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sys/stat.h>

class ConnectionFixture : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    // Valid only between suite set-up and tear-down; the members below rely on that.
    static VeltraTesting::TestCA& ca() { return *s_ca; }

    // Writes "/etc/veltra/hqs.cfg" below the root.
    void WriteHqs(const std::string& content) { root.writeFile("/etc/veltra/hqs.cfg", content); }
    std::string HqsPath() const { return root("/etc/veltra/hqs.cfg"); }
    static int Mode(const std::string& path)
    {
        struct stat st {};
        // Permission bits only, so a result can be compared with 0600; -1 means the file cannot be
        // examined.
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust{ca()};
    // Members are built in this order and destroyed in reverse: the scenario needs the server, so
    // it must stay below it.
    VeltraTesting::TestHttpsServer server{ca()};
    VeltraTesting::ManagementServerScenario hqs{server};

private:
    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
};
