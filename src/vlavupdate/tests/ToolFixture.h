#pragma once
// An installation below a temporary root as the update tool meets it in the field: the scan
// server's profile file with the BD engine in section EngineA and the own engine in
// EngineB, both engines' signatures in versioned folders behind their signature links, a
// machine identity, and the test-server marker that sends the update sessions to a test
// update server on loopback (trusted through the test CA). Tests start the real scan
// server, offer new signature sets on the test server, run the real `vlavupdate` as the
// client daemon does and look at the folders and at what the engines report.
#include "ServerProcess.h"

#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "testing/UpdateServerScenario.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VlavupdateTesting {

using VeltraTesting::UpdateServerScenario;
using FileList = std::vector<UpdateServerScenario::File>;

// Versions of the signature sets installed before a test and offered by it.
extern const std::string OldBdVersion; // "7.90001"
extern const std::string NewBdVersion; // "7.90002"
extern const std::string OldVlVersion; // "2026.12.01"
extern const std::string NewVlVersion; // "2026.12.02"

std::string ReadText(const std::string& path);
std::string Utf16Le(const std::string& ascii);


class ToolFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    ToolFixture();
    ~ToolFixture() override;

    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };

    // The installed layout: the BD set in "bdav7.90001", the own set in "vlav2026.12.01",
    // each signature path a link to it.
    std::string bdLink() const { return root("/var/lib/bdav"); }
    std::string vlLink() const { return root("/var/lib/veltra/vlav"); }
    // The bare name the signature link holds; empty when it is no link.
    static std::string LinkTarget(const std::string& link);

    // A complete BD signature set of `version` whose damage-check key fits; `coreIni` is
    // the stand-in core's settings file ("Version=...", "InitResult=...").
    FileList bdSet(const std::string& version, const std::string& signatures, const std::string& coreIni) const;
    // The own engine's base file of `version` for a database with `database` as content.
    std::string vlBaseFile(const std::string& version, const std::string& database, int internalVersion,
                           int minimum = 1100) const;
    // The own engine's database text.
    static std::string VlDatabase(const std::string& version, const std::string& extraLines = std::string());

    // What the test update server offers: the BD engine's list and files, and the own
    // engine's base list with its patch and full lists (name -> files).
    void offerBd(const FileList& files);
    void offerVl(const FileList& baseList, const std::map<std::string, FileList>& lists);

    void startScanServer();
    void stopScanServer();
    // One request to the scan server on a connection of its own.
    std::string ask(const std::string& request) const;
    // The value of `key` in an information reply ("baseinfo:EngineA", "coreinfo:EngineB").
    std::string info(const std::string& request, const std::string& key) const;

    // Runs the real tool; `credentials` are handed over in the environment.
    Run runTool(const std::vector<std::string>& args, const std::string& credentials = std::string()) const;
    // The arguments and handed-over credentials the client daemon gives it for the
    // update server.
    std::vector<std::string> daemonArguments(const std::string& engine) const;
    std::string daemonCredentials() const;

    static VeltraTesting::TestCA* ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust;
    VeltraTesting::TestHttpsServer server;
    UpdateServerScenario scenario;
    std::unique_ptr<ChildProcess> scanServer;
    std::string bdCoreBytes;
    std::string vlavLibraryBytes;
};

} // namespace VlavupdateTesting
