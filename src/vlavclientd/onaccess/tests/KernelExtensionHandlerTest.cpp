// The message handler driving the kernel-extension client against the fake extension:
// what the extension is told after each connection, detections, its unloading.
#include "OnAccessTestSupport.h"

#include "kernctl/FakeKernelExtension.h"
#include "kernctl/UnixKernelControl.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientd/onaccess/KernelExtensionControlClient.h"
#include "vlavclientd/onaccess/MessageHandler.h"
#include "vlavclientintf/KeyTables.h"

#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"

#include <gtest/gtest.h>

#include <Poco/Process.h>
#include <Poco/Thread.h>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

using namespace VELTRA;
using namespace VELTRA::RealTimeProtection;
using Option = FakeKernelExtension::Option;

namespace {

// Runs a real MessageHandler on its own thread, connected through KernelExtension::ControlClient
// and a Unix socket to a fake extension. Settings travel from the handler to the extension as
// options; detection records travel back and leave the handler as requests to the report server.
// Both ends of a socket find each other by the same path under one TempRoot. Because the handler
// works concurrently, the test waits on what the fakes have received before it compares anything.
class HandlerWithKernelExtension : public testing::Test {
protected:
    void SetUp() override
    {
        // The extension is loaded ("kextstat" lists it).
        tools.Script("kextstat", "echo ' 12 0 xx.lunefold.driver.tsvane (4.0)'\n");
        // Has to exist before the handler is built, since the constructor logs an error when this
        // file is missing.
        root.writeFile("/etc/veltra/avclient.properties", "ReportSocket = /nowhere\n");
        settings->Init();
        handler = std::make_unique<MessageHandler>(
            std::make_unique<SOAReportSender>(root("/var/run/veltra/avclient"), &cache), settings,
            std::make_unique<KernelExtension::ControlClient>(std::make_shared<UnixKernelControl>(root("/kext.sock"))),
            OnAccessTest::FastOptions(root));
        thread.start(*handler);
    }
    void TearDown() override
    {
        // The thread runs on the handler by reference, so it must be cancelled and joined before
        // the reset below destroys the object it is using.
        handler->Cancel();
        if (thread.isRunning()) {
            EXPECT_TRUE(thread.tryJoin(OnAccessTest::WaitMilliseconds));
        }
        handler.reset();
        settings->Stop();
    }

    // The options of one connection push: the exclusions, the switch, the process id.
    std::vector<Option> Push()
    {
        const int32_t pid = static_cast<int32_t>(Poco::Process::id());
        // The folders stand in sorted order. The last option holds the id's four raw bytes in host
        // order: 258 would be 02 01 00 00 on a little-endian machine.
        return {{3, ""},
                {1, "/dev"},
                {1, "/private/var/db"},
                {1, "/private/var/folders"},
                {1, "/var/folders"},
                {5, ""},
                {9, std::string(reinterpret_cast<const char*>(&pid), 4)}};
    }

    // The order matters: root precedes the fakes that take their paths from it, and reverse
    // destruction removes the thread and handler before the fakes, cache and folder they use.
    OnAccessTest::ToolsOnPath tools;
    VeltraTesting::TempRoot root;
    FakeKernelExtension extension{root("/kext.sock"), KernelExtension::ControlClient::ControlName};
    VeltraTesting::FakeScanServer scanServer{root("/var/run/veltra/avsock"), OnAccessTest::ScanServerAnswer};
    VeltraTesting::TestScanServer reports{root("/var/run/veltra/avclient")};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    SOAInodeCache cache;
    std::unique_ptr<MessageHandler> handler;
    Poco::Thread thread;
};

TEST_F(HandlerWithKernelExtension, TellsTheExtensionEverythingAfterEachConnection)
{
    ASSERT_TRUE(extension.WaitForOptions(7, OnAccessTest::WaitMilliseconds));
    EXPECT_EQ(extension.Options(), Push());
    ASSERT_TRUE(scanServer.waitForRequests(3));

    // A detection record becomes a report request.
    ASSERT_TRUE(extension.SendToClient(FakeKernelExtension::DetectionRecord("501####/Users/a/x.zip####INFECTED")));
    const auto requests = reports.exchanges(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request, "REPORT\nSOA-501\t/Users/a/x.zip\tINFECTED");

    // The extension unloads: the handler connects again and tells it everything again.
    extension.ClearOptions();
    // Sent only after the clearing, as the seven options of the first push would otherwise satisfy
    // the next wait at once.
    ASSERT_TRUE(extension.SendToClient(FakeKernelExtension::Command(7)));
    ASSERT_TRUE(extension.WaitForOptions(7, OnAccessTest::WaitMilliseconds));
    auto options = extension.Options();
    // Only the last seven are compared, so options recorded ahead of them do not matter.
    EXPECT_EQ(std::vector<Option>(options.end() - 7, options.end()), Push());
}

} // namespace
