// The real vlb2bclientd with its plug-in modules: registered after the connection module,
// each plug-in found below the installation root, all stopped cleanly on SIGTERM.
#include "vlb2bclientdtest/AgentProcess.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

using AgentTest::Agent;

namespace {

// Lays out a root with two plug-in files, starts the agent on it, polls its output and log until
// both plug-ins are reported, then stops it and compares where the registration lines stand in the
// output.
TEST(AgentPluginModules, FindTheirPluginsAndStopWithTheAgent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the agent runs as root only";
    VeltraTesting::TempRoot root;
    // An empty file is enough for the plug-in to count as installed. No Samba plug-in is laid
    // down, yet its module must still register.
    root.writeFile("/usr/lib64/libvlicap.so", "");
    root.writeFile("/usr/local/lib/site_perl/Amavis/AV/VLAVScanner.pm", "1;\n");
    Agent agent(root);
    ASSERT_TRUE(agent.Start());
    // Fetches output and log afresh on each call, so polling sees new text.
    const auto seen = [&](const std::string& text) {
        return (agent.Output() + agent.Log()).find(text) != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + Agent::Patience;
    // Running out of time only ends the loop; the expectations below then fail and print the
    // output.
    while (!(seen("c-icap plugin installed Status= >INSTALLED<") && seen("Amavis plugin is installed.")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(seen("c-icap plugin installed Status= >INSTALLED<")) << agent.Output();
    EXPECT_TRUE(seen("Amavis plugin is installed.")) << agent.Output();
    EXPECT_EQ(agent.Terminate(), 0);
    const std::string output = agent.Output();
    const auto connection = output.find("Registered module module: HQSC");
    const auto amavis = output.find("Registered module module: AMVS");
    const auto samba = output.find("Registered module module: SMB ");
    const auto squid = output.find("Registered module module: SQID");
    // A missing line gives npos, the largest value. With squid found, the strict comparisons below
    // also prove the other three were found.
    ASSERT_NE(squid, std::string::npos) << output;
    EXPECT_LT(connection, amavis);
    EXPECT_LT(amavis, samba);
    EXPECT_LT(samba, squid);
}

} // namespace
