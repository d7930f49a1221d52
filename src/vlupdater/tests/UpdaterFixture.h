#pragma once
// An installation of the real vlupdater under a temporary root: the program (a link to
// the build's) in "/opt/veltra/bin", its configuration in "/opt/veltra/Config" pointing
// it at a loopback test server that plays both the update server and the management
// server, and the stand-in package tools first on PATH.
#include "StandInTools.h"
#include "UpdaterProcess.h"

#include "testing/HqsProgramUpdateScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "testing/UpdateServerScenario.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VlUpdaterTesting {

class UpdaterFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    UpdaterFixture();

    // The configuration file; `extra` lines are appended.
    void writeConfig(const std::string& extra = std::string()) const;
    std::string program() const { return root("/opt/veltra/bin/vlupdater"); }
    std::string logText() const { return ReadWholeFile(root("/var/log/veltra/vlupdater.log")); }

    UpdaterRun run(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment = {},
                   const std::vector<std::string>& prefix = {}, const UpdaterInterrupt* interrupt = nullptr);

    // The server offers the updater manifest (the updater itself up to date) and the
    // component manifest with one package; installed: the older version of both.
    void offerComponentUpdate();

public:
    static VeltraTesting::TestCA* ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestHttpsServer server;
    VeltraTesting::UpdateServerScenario updateServer;
    VeltraTesting::HqsProgramUpdateScenario hqs;
    StandInTools tools;

    static const std::string UpdaterId;   // "xx.veltra.vlupdater"
    static const std::string ComponentId; // "xx.veltra.av"
    const std::string package = StandInPackage(ComponentId, "2.0");
    std::string packageSha;
    std::string updaterManifest;
    std::string componentManifest;
};

} // namespace VlUpdaterTesting
