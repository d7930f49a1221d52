/*
 * Gives the update session tests a scripted TLS server, a client that trusts it, and a fresh
 * update folder. A test class derives from the fixture, scripts answers through scenario or
 * server, passes a session through prepare, then connects and runs it. Afterwards it checks the
 * recorded requests with paths and the disk with readFile and folderNames. The CA is shared by the
 * tests of a suite, while root, server and folder are built anew for each test.
 */
#pragma once
// A temporary installation root whose test-server marker points the update sessions at a
// test update server on loopback, over TLS with a test CA that the process trusts through
// the ordinary CA setting. Time-outs are shortened; everything else is as in the field.
#include "qorupdate/AUpdateSslSession.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "testing/UpdateServerScenario.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace QorUpdateTesting {

using VeltraTesting::HttpAnswer;
using VeltraTesting::HttpRequestRecord;
using VeltraTesting::UpdateServerScenario;

inline std::vector<std::string> paths(const std::vector<HttpRequestRecord>& requests)
{
    std::vector<std::string> result;
    for (const auto& request : requests)
        result.push_back(request.path);
    return result;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks one level deep and includes subfolders by name; a missing folder throws.
inline std::set<std::string> folderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class SessionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca = new VeltraTesting::TestCA(); }
    // GoogleTest runs suites one after another, so each derived suite makes and frees its own CA
    // in the one static pointer.
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }

    // The members are built in the order they are declared below, so root and the server's port
    // exist before the marker is written. The CA must exist by then, which SetUpTestSuite ensures.
    SessionFixture() : trust(*ca), server(*ca), scenario(server)
    {
        root.writeFile("/etc/veltra/UseTestServer", ":" + std::to_string(server.port()) + "\n");
        updateFolder = root("/var/lib/vlav_upd");
        Poco::File(updateFolder).createDirectories();
    }

    // Short time-outs keep failure paths quick; the dialogue is the field's.
    static VELTRA::AUpdateSslSession::Limits shortLimits()
    {
        VELTRA::AUpdateSslSession::Limits limits;
        limits.probeTimeout = Poco::Timespan(5, 0);
        limits.transferTimeout = Poco::Timespan(5, 0);
        return limits;
    }

    // Call it before connectToServer; a test that needs another value sets it afterwards. The
    // region stays unset, so connecting starts with a region lookup unless the test calls
    // setRegion.
    template <typename Session>
    void prepare(Session& session)
    {
        session.setLimits(shortLimits());
        session.setNetworkCheck([] { return true; });
        session.setPath(updateFolder);
        session.setVersion("1200");
        session.setUserName("user");
        session.setPassWord("secret-password");
        // The comma is there on purpose: the update-info request must carry the number 12345.
        session.setComputerId("12,345");
        session.ClientID("SERIAL-UUID");
        session.ComputerName("mac1");
        session.OperatingSystem("Mac");
        session.OperatingSystemVersion("14.2");
        session.ProductName("REVUZU");
        session.ProductVersion("");
        session.ISOLanguageCode("de");
    }

    std::string hostUrl(const std::string& path) const { return server.url(path); }

    static VeltraTesting::TestCA* ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust;
    VeltraTesting::TestHttpsServer server;
    UpdateServerScenario scenario;
    std::string updateFolder;
};

inline VeltraTesting::TestCA* SessionFixture::ca = nullptr;

} // namespace QorUpdateTesting
