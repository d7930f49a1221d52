/*
 * Drives UserClient against an in-memory port that counts calls and keeps the records sent, so
 * retries, record bytes and stopping can be checked without a driver. The finder calls this port
 * from its own thread; a mutex guards the fake's state, and a condition variable lets a test wait
 * for a record instead of sleeping. The last test uses the platform's own port.
 */
#include "driverport/UserClient.h"

#include <Poco/Process.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

using namespace VELTRA;

namespace {

// A kernel-extension service that tests make appear, and that records what it gets.
class FakeDriverPort : public IDriverPort {
public:
    uint32_t FindService(const std::string& className) override
    {
        std::lock_guard<std::mutex> lock(m);
        ++finds;
        lastClass = className;
        return present ? 42 : 0;
    }
    int Open(uint32_t, uint32_t& connection) override
    {
        std::lock_guard<std::mutex> lock(m);
        // Connections are numbered 101, 102 and so on; 0 must not be handed out, since UserClient
        // reads it as "not connected".
        connection = ++opened + 100;
        return Success;
    }
    int CallScalarMethod(uint32_t, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m);
        // Each failure is used up as it is returned: with initFailures at 1 the first call gives 1
        // and the next gives Success.
        return initFailures > 0 ? (--initFailures, 1) : Success;
    }
    int CallStructMethod(uint32_t, uint32_t selector, const void* input, size_t size) override
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(selector, 1u);
        records.emplace_back(static_cast<const unsigned char*>(input), static_cast<const unsigned char*>(input) + size);
        cv.notify_all();
        return Success;
    }
    void Close(uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m);
        ++closed;
    }
    bool waitRecords(size_t n)
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate also covers records that came before the wait began; after ten seconds
        // without enough of them the result is false.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return records.size() >= n; });
    }
    void appear()
    {
        std::lock_guard<std::mutex> lock(m);
        present = true;
    }

    std::mutex m;
    std::condition_variable cv;
    bool present = false;
    int finds = 0, opened = 0, closed = 0, initFailures = 0;
    std::string lastClass;
    std::vector<std::vector<unsigned char>> records;
};

int32_t field(const std::vector<unsigned char>& record, size_t at)
{
    int32_t value;
    // Copied rather than cast, because the bytes of a vector carry no promise of int32_t alignment
    // at any given offset.
    std::memcpy(&value, record.data() + at, 4);
    return value;
}

} // namespace

TEST(UserClientTest, AnnouncesOnceTheServiceAppears)
{
    auto port = std::make_shared<FakeDriverPort>();
    port->initFailures = 1; // the first connection fails its initialisation
    UserClient client(port, 5);
    client.NotifyKernelWhenReady("/var/run/veltra/avsock", 1);
    port->appear();
    ASSERT_TRUE(port->waitRecords(1));
    // This reference holds only until the next record arrives, as the vector may then move its
    // elements.
    const auto& record = port->records.front();
    ASSERT_EQ(record.size(), 268u);
    EXPECT_EQ(field(record, 0), static_cast<int32_t>(Poco::Process::id()));
    EXPECT_EQ(field(record, 4), 1);
    EXPECT_EQ(field(record, 8), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 12), "/var/run/veltra/avsock");
    EXPECT_EQ(port->lastClass, "xx_lunefold_driver_tsvane");
    // Connection 101 fails its initialisation and is closed, then 102 is opened and carries the
    // record.
    EXPECT_EQ(port->opened, 2);
    EXPECT_EQ(port->closed, 1);

    // A second announcement closes the connection and announces again.
    client.NotifyKernelWhenReady("/other/sock", 1);
    ASSERT_TRUE(port->waitRecords(2));
    EXPECT_STREQ(reinterpret_cast<const char*>(port->records[1].data() + 12), "/other/sock");
    EXPECT_EQ(port->closed, 2);
}

TEST(UserClientTest, LongPathIsCutTo255Characters)
{
    auto port = std::make_shared<FakeDriverPort>();
    UserClient client(port, 5);
    client.NotifyKernelWhenReady(std::string(300, 'p'), 1);
    // The service never appears here, so nothing is sent; the record can still be built without a
    // connection.
    const auto record = client.ProcessInformationStruct();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 12)), std::string(255, 'p'));
    EXPECT_EQ(record[12 + 255], 0);
}

TEST(UserClientTest, StopEndsTheSearchWithoutWaitingOutTheInterval)
{
    auto port = std::make_shared<FakeDriverPort>();
    const auto started = std::chrono::steady_clock::now();
    {
        UserClient client(port, 60 * 60 * 1000);
        client.NotifyKernelWhenReady("/s", 1);
        // Waits until the finder has made its first search, so that the stop meets a running
        // finder. The lock is released on each pass, or FindService could not get in.
        while (true) {
            std::lock_guard<std::mutex> lock(port->m);
            if (port->finds > 0)
                break;
        }
        client.StopDriverFinder();
        EXPECT_FALSE(client.found());
        EXPECT_FALSE(client.SendProcessInfoToKernel());
    }
    // The inner scope has ended, so the time includes the destructor. An interval of one hour that
    // was waited out would far exceed this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
}

TEST(UserClientTest, ThisPlatformHasNoKernelExtension)
{
    UserClient client;
    EXPECT_FALSE(client.FindDriver());
    EXPECT_FALSE(client.connected());
}
