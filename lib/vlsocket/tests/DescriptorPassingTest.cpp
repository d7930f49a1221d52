// A file handed along with a message, the peer's credentials read once, and time-outs that
// only the socket's own reads and sends keep.
#include "SocketTestUtil.h"

#include "vlsocket/DescriptorPassing.h"
#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"

#include "testing/TempRoot.h"

#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VlsocketTest::header;
using VlsocketTest::Pair;
using VlsocketTest::pattern;

namespace {

// How many descriptors this process holds of the file.
int countOpen(const struct stat& file)
{
    int count = 0;
    // Only numbers 0 to 1023 are probed, and a number that is not open simply fails fstat. Device
    // and inode together identify the file, so descriptors from separate open calls count as well.
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            ++count;
    }
    return count;
}

struct File {
    // Declared before path, whose initializer uses it.
    VeltraTesting::TempDir dir;
    std::string path = dir / "handed";
    struct stat state {};
    File()
    {
        // The temporary stream is closed at the end of this statement, so the content is written
        // before stat runs and no descriptor of the stream is left for countOpen to find.
        std::ofstream(path) << "content";
        EXPECT_EQ(::stat(path.c_str(), &state), 0);
    }
    // Each call gives a new descriptor that the caller has to close.
    int open() const { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
};

} // namespace

TEST(DescriptorPassing, TheFileSentWithTheHeaderArrivesWithTheMessage)
{
    File file;
    Pair pair;
    const int fd = file.open();
    const std::string wire = header(3) + "abc";
    // The 4 header bytes and 3 payload bytes go out together, so 7 is expected. The kernel holds
    // its own reference to the file in transit, which lets the sender close its descriptor right
    // after.
    ASSERT_EQ(VELTRA::SendWithDescriptor(pair.raw, wire.data(), wire.size(), fd), static_cast<ssize_t>(wire.size()));
    ::close(fd);
    Veltra::FileDescriptor received;
    std::string out;
    EXPECT_EQ(pair.socket->ReadWithDescriptor(out, received), 3);
    EXPECT_EQ(out, "abc");
    ASSERT_TRUE(received);
    struct stat st {};
    ASSERT_EQ(::fstat(received.get(), &st), 0);
    EXPECT_EQ(st.st_ino, file.state.st_ino);
    // Close-on-exec belongs to the single descriptor and does not travel with the message, so the
    // flag on the sender's side proves nothing here: the receiving side has to set it.
    EXPECT_NE(::fcntl(received.get(), F_GETFD) & FD_CLOEXEC, 0);
    received.close();
    // The sender's descriptor was closed before the read, so zero here means the reader kept no
    // second one.
    EXPECT_EQ(countOpen(file.state), 0);
}

TEST(DescriptorPassing, AReaderThatDoesNotAskOrDescriptorsOutOfPlaceLeaveNothingOpen)
{
    File file;
    struct Case {
        const char* name;
        bool ask;
        bool withPayload; // the descriptor comes with the payload, not the header
        int count;        // descriptors sent with it
    };
    const Case cases[] = {
        {"plain read", false, false, 1},
        {"with the payload", true, true, 1},
        {"three at once", true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair;
        std::vector<int> fds;
        for (int i = 0; i < c.count; ++i)
            fds.push_back(file.open());
        const std::string head = header(3);
        if (c.withPayload) {
            // The header goes alone, so the descriptor is attached to the first payload byte and
            // not to the length.
            ASSERT_EQ(::send(pair.raw, head.data(), head.size(), 0), 4);
            ASSERT_EQ(VELTRA::SendWithDescriptor(pair.raw, "abc", 3, fds[0]), 3);
        } else if (c.count == 1) {
            const std::string wire = head + "abc";
            ASSERT_EQ(VELTRA::SendWithDescriptor(pair.raw, wire.data(), wire.size(), fds[0]), 7);
        } else {
            // Several descriptors in one message: only the first is kept, the kernel closes
            // the rest.
            const std::string wire = head + "abc";
            iovec bytes{const_cast<char*>(wire.data()), wire.size()};
            // The buffer is read as a cmsghdr, hence the alignment. CMSG_SPACE includes the
            // trailing padding and sizes the buffer, while CMSG_LEN below leaves it out and goes
            // into the header.
            alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
            msghdr message{};
            message.msg_iov = &bytes;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* cm = CMSG_FIRSTHDR(&message);
            cm->cmsg_level = SOL_SOCKET;
            cm->cmsg_type = SCM_RIGHTS;
            cm->cmsg_len = CMSG_LEN(3 * sizeof(int));
            std::memcpy(CMSG_DATA(cm), fds.data(), 3 * sizeof(int));
            ASSERT_EQ(::sendmsg(pair.raw, &message, 0), 7);
        }
        // Once these are closed, whatever countOpen finds was left by the reader.
        for (int fd : fds)
            ::close(fd);
        std::string out;
        Veltra::FileDescriptor received;
        if (c.ask)
            EXPECT_EQ(pair.socket->ReadWithDescriptor(out, received), 3);
        else
            EXPECT_EQ(pair.socket->Read(out), 3);
        EXPECT_EQ(out, "abc");
        // With "three at once" one descriptor is kept and the count is 1; in the other two cases
        // nothing is received and the count must be 0.
        EXPECT_EQ(countOpen(file.state), received ? 1 : 0);
        EXPECT_EQ(bool(received), c.ask && !c.withPayload);
    }
}

TEST(DescriptorPassing, PeerCredentialsAreThoseOfTheConnectingProcess)
{
    Pair pair;
    VELTRA::Socket::Credentials first, again;
    ASSERT_TRUE(pair.socket->PeerCredentials(first));
    // Both ends of the pair belong to this process, so the peer's ids are its own.
    EXPECT_EQ(first.pid, ::getpid());
    EXPECT_EQ(first.uid, ::geteuid());
    EXPECT_EQ(first.gid, ::getegid());
    // Kept: the same answer after the descriptor is gone.
    pair.socket->Close();
    ASSERT_TRUE(pair.socket->PeerCredentials(again));
    EXPECT_EQ(again.pid, first.pid);

    // A TCP connection has none.
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    // The listener never accepts; the kernel completes the connection from the backlog, which is
    // enough to ask for credentials.
    VELTRA::Socket client;
    ASSERT_EQ(client.Connect("127.0.0.1:" + std::to_string(listener.address().port())), 0);
    VELTRA::Socket::Credentials none;
    EXPECT_FALSE(client.PeerCredentials(none));
    EXPECT_EQ(none.pid, 0);
}

TEST(DescriptorPassing, WaitTimeoutsBoundReadsAndSendsWithoutTouchingTheDescriptor)
{
    // Timespan takes seconds and then microseconds, so this is 200 ms.
    const Poco::Timespan shortTimeout(0, 200000);
    {
        Pair pair;
        pair.socket->SetWaitTimeouts(shortTimeout);
        timeval set{};
        socklen_t length = sizeof set;
        ASSERT_EQ(::getsockopt(pair.socket->FileDescriptor(), SOL_SOCKET, SO_RCVTIMEO, &set, &length), 0);
        // Neither part can be negative, so the sum is zero only if both are, which means no
        // time-out on the descriptor.
        EXPECT_EQ(set.tv_sec + set.tv_usec, 0) << "nothing set on the descriptor";
        // Ten bytes are announced and three come, so the read has to wait for the other seven
        // until its time-out.
        pair.write(header(10) + "abc");
        const auto start = std::chrono::steady_clock::now();
        std::string out = "kept";
        EXPECT_EQ(pair.socket->Read(out), -1);
        EXPECT_EQ(out, "kept");
        // A wide margin over 200 ms: it shows that the wait ends, not how precisely.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    {
        Pair pair;
        pair.socket->SetWaitTimeouts(shortTimeout);
        EXPECT_EQ(pair.socket->Send(pattern(16 << 20)), -1); // far more than the buffers hold
    }
}
