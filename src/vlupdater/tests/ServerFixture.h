#pragma once
// A loopback HTTPS test server whose test CA this process trusts, and the updater's TLS
// context made after that trust was set.
#include "vlupdater/TlsClientContext.h"

#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <gtest/gtest.h>

#include <Poco/URI.h>

#include <string>
#include <vector>

namespace VlUpdaterTesting {

class ServerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca = new VeltraTesting::TestCA(); }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }

    ServerFixture() : trust(*ca), server(*ca), context(VlUpdater::Update::TlsClientContext::Install()) {}

    Poco::URI url(const std::string& path) const { return Poco::URI(server.url(path)); }

    static inline VeltraTesting::TestCA* ca = nullptr;
    VeltraTesting::TestCA::TrustScope trust;
    VeltraTesting::TempDir dir;
    VeltraTesting::TestHttpsServer server;
    VlUpdater::Update::TlsClientContext::Pointer context;
};

} // namespace VlUpdaterTesting
