// The real vlupdater when its surroundings misbehave: a manifest nested a few hundred
// thousand levels deep from either server, and a log that cannot be written.
#include "UpdaterFixture.h"

#include "testing/NestedXml.h"

#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/UglyCryptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using testing::HasSubstr;
using VeltraTesting::HqsProgramUpdateScenario;
using VeltraTesting::UpdateServerScenario;

namespace VlUpdaterTesting {

namespace {

std::vector<std::string> InternetArguments()
{
    return {"--component=REVUZU", "--credentials-encrypted", "--language=DEU"};
}

std::map<std::string, std::string> HandedOverCredentials()
{
    return {{VELTRA::ChildCredentials::VariableName,
             VELTRA::ChildCredentials::Encode({{"username", VELTRA::UglyCryptor::Encrypt("anna.admin")},
                                               {"password", VELTRA::UglyCryptor::Encrypt("s3cret-pass")}})}};
}

class HostileInput : public UpdaterFixture {
protected:
    std::vector<std::string> hqsArguments() const { return {"--hqs-address=" + server.authority()}; }
};

// Either manifest from either server: the run fails with its result line, and nothing is
// installed.
TEST_F(HostileInput, AManifestNestedTooDeepFailsTheRunWithItsResultLine)
{
    for (const bool managed : {false, true}) {
        for (const char* manifest : {"vlupdater.xml", "updatefiles.xml"}) {
            SCOPED_TRACE(std::string(managed ? "management server " : "update server ") + manifest);
            offerComponentUpdate();
            std::filesystem::remove(root("/var/log/veltra/vlupdater.log"));
            if (managed)
                hqs.configure([&](HqsProgramUpdateScenario::Script& s) { s.files[manifest] = VeltraTesting::NestedXml(); });
            else
                updateServer.configure([&](UpdateServerScenario::Script& s) { s.documents[manifest] = VeltraTesting::NestedXml(); });
            const UpdaterRun result = managed ? run(hqsArguments()) : run(InternetArguments(), HandedOverCredentials());
            EXPECT_EQ(result.status, 70) << result.err;
            EXPECT_THAT(result.out, testing::MatchesRegex("\\{[^\n]*\\}\n"));
            EXPECT_THAT(logText(), HasSubstr("nested deeper than 32 levels"));
            EXPECT_TRUE(tools.installerCalls().empty());
            EXPECT_EQ(tools.installedVersion(ComponentId), "1.0");
        }
    }
}

// A log that takes no byte (every write fails) costs nothing of the run: it ends as it
// would, with its result line.
TEST_F(HostileInput, ALogThatCannotBeWrittenKeepsTheRunAndItsResultLine)
{
    const std::vector<std::pair<const char*, std::string>> logs = {
        {"system and user file channel", "logging.channels.log.channel = userFile\n"
                                         "logging.channels.userFile.class = SystemUserFileChannel\n"
                                         "logging.channels.userFile.pathSystem = /dev/full\n"
                                         "logging.channels.userFile.pathUser = /dev/full\n"},
        {"file channel", "logging.channels.file.path = /dev/full\n"},
    };
    for (const auto& [name, lines] : logs) {
        SCOPED_TRACE(name);
        offerComponentUpdate();
        tools.setInstalled(ComponentId, "2.0");
        writeConfig(lines);
        for (const bool managed : {false, true}) {
            const UpdaterRun result = managed ? run(hqsArguments()) : run(InternetArguments(), HandedOverCredentials());
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");
        }
        // A failing run too.
        updateServer.configure([](UpdateServerScenario::Script& s) { s.infoResult = 5722; });
        const UpdaterRun failed = run(InternetArguments(), HandedOverCredentials());
        EXPECT_EQ(failed.status, 70) << failed.err;
        EXPECT_EQ(failed.out, "{\"UpdateServerError\":5722}\n");
    }
}

} // namespace

} // namespace VlUpdaterTesting
