// The kernel-control stand-in against the fake extension, and the platform's answer.
#include "kernctl/FakeKernelExtension.h"
#include "kernctl/UnixKernelControl.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using VELTRA::FakeKernelExtension;

constexpr int Wait = 20000; // bound of every wait; reached only when a test fails
const std::string Name = "xx.test.control";

// Members are built in this order and destroyed in reverse, so the folder exists before the
// extension gets a socket path in it and outlives both other members.
class StandIn : public testing::Test {
protected:
    VeltraTesting::TempDir dir;
    FakeKernelExtension extension{dir / "kext.sock", Name};
    VELTRA::UnixKernelControl control{dir / "kext.sock"};
};

TEST_F(StandIn, ResolvesConnectsSetsAndReadsOptionsAndCarriesRecords)
{
    const int fd = control.Socket();
    ASSERT_GE(fd, 0);
    // Options need a connection.
    EXPECT_EQ(control.SetOption(fd, 5, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOTCONN);

    std::uint32_t id = 0;
    ASSERT_EQ(control.ControlId(fd, Name, id), 0);
    EXPECT_EQ(id, FakeKernelExtension::DefaultControlId);
    ASSERT_EQ(control.Connect(fd, id, 0), 0);
    // The calls on the extension below act on its side of the connection, so the test first waits
    // until that side has its client.
    ASSERT_TRUE(extension.WaitForClient(Wait));

    const std::string path = "/Volumes/Backup";
    ASSERT_EQ(control.SetOption(fd, 1, path.data(), static_cast<std::uint32_t>(path.size())), 0);
    ASSERT_EQ(control.SetOption(fd, 4, nullptr, 0), 0);
    // The list must match in the order sent, and an option set with a null value and length zero
    // shows up as an empty string. Nothing waits in between, so both must be recorded by the time
    // SetOption returns.
    EXPECT_EQ(extension.Options(), (std::vector<FakeKernelExtension::Option>{{1, path}, {4, ""}}));

    extension.EnableState(0);
    // Starts at a value other than the expected 0, so the check below fails if GetOption writes
    // nothing.
    unsigned char state = 9;
    std::uint32_t length = 1;
    ASSERT_EQ(control.GetOption(fd, FakeKernelExtension::EnableStateOption, &state, length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(state, 0);

    extension.FailOption(5, EPERM);
    EXPECT_EQ(control.SetOption(fd, 5, nullptr, 0), -1);
    EXPECT_EQ(errno, EPERM);

    ASSERT_TRUE(extension.SendToClient(FakeKernelExtension::DetectionRecord("1####/a####INFECTED")));
    EXPECT_EQ(control.WaitReadable(fd, 20), 1);
    char buffer[64] = {};
    // Reads only the header: two big-endian numbers, the second being 0x13 = 19, the length of the
    // text that follows. The text stays queued in the stream.
    EXPECT_EQ(control.Receive(fd, buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), std::string("\0\0\0\6\0\0\0\x13", 8));

    // An extension that goes away closes the stream.
    extension.DropClient();
    EXPECT_EQ(control.WaitReadable(fd, 20), 1);
    // The 19 bytes left unread above still arrive after the drop, though the buffer could take 64;
    // only the next read reports the end with 0.
    EXPECT_EQ(control.Receive(fd, buffer, sizeof buffer), 19);
    EXPECT_EQ(control.Receive(fd, buffer, sizeof buffer), 0);
    EXPECT_EQ(control.Close(fd), 0);
}

TEST_F(StandIn, AnUnregisteredNameDoesNotResolve)
{
    extension.Registered(false);
    const int fd = control.Socket();
    std::uint32_t id = 0;
    EXPECT_EQ(control.ControlId(fd, Name, id), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(control.ControlId(fd, "other.name", id), -1);
    control.Close(fd);
}

TEST_F(StandIn, NothingWaitingGivesATimeOut)
{
    const int fd = control.Socket();
    std::uint32_t id = 0;
    ASSERT_EQ(control.ControlId(fd, Name, id), 0);
    ASSERT_EQ(control.Connect(fd, id, 0), 0);
    EXPECT_EQ(control.WaitReadable(fd, 0), 0);
    // A shutdown from another thread wakes a waiting reader.
    ASSERT_EQ(control.Shutdown(fd), 0);
    // No data was sent, so the result 1 comes from the shutdown alone, where the same unshut
    // connection gave 0 above.
    EXPECT_EQ(control.WaitReadable(fd, 20), 1);
    control.Close(fd);
}

TEST(NoKernelControl, ThisPlatformOpensNoControlSocket)
{
    auto control = VELTRA::PlatformKernelControl();
    // Cleared so that a value left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(control->Socket(), -1);
    EXPECT_EQ(errno, EAFNOSUPPORT);
}

} // namespace
