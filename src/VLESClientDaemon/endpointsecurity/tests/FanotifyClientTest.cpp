// The layer over the real Linux port, on a private tmpfs of the test's own.
#include "vlesclientd/EndpointSecurity/Client.h"
#include "vlesclientd/EndpointSecurity/Messages.h"

#include "endpointsecurity/FanotifyPort.h"
#include "testing/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <Poco/FileStream.h>

#include <condition_variable>
#include <mutex>

using namespace VELTRA::EndpointSecurity;
using namespace std::chrono_literals;

// Follows one file through a denied open, an allowed and remembered open, and an open after the
// cache was cleared, with a second process doing the opening.
TEST(FanotifyClientTest, AnOpenIsAnsweredThroughTheLayer)
{
    // Permission events are not available everywhere; the test is then skipped with the reason
    // instead of failing.
    const std::string reason = VeltraTesting::FanotifyPermissionEventsUnavailable();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    VeltraTesting::RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = folder + "/a.txt";
        { Poco::FileOutputStream(file) << "content"; }
        VELTRA::ESPort::FanotifySettings settings;
        settings.protectedPaths = {folder};
        Client client(std::make_shared<VELTRA::ESPort::FanotifyPort>(settings));
        std::mutex mutex;
        std::condition_variable arrived;
        std::shared_ptr<Messages::AuthOpen> held;
        // Close notifications are subscribed too and have to be filtered out: cast to AuthOpen
        // they would give null and overwrite an open that is still held.
        auto handle = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message> message) {
            if (message->EventType() != EventTypes::AuthOpen)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            // Cloned because the answer is given after the callback has returned.
            held = std::dynamic_pointer_cast<Messages::AuthOpen>(message->Clone());
            arrived.notify_all();
        });
        ASSERT_TRUE(client.SubscribeEvents({EventTypes::AuthOpen, EventTypes::NotifyClose}));
        // Takes the held message and clears the slot, so the next wait cannot see an old one.
        // Returns null when the time runs out.
        auto next = [&](std::chrono::milliseconds timeout = 5s) {
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait_for(lock, timeout, [&] { return held != nullptr; });
            auto message = held;
            held.reset();
            return message;
        };

        VeltraTesting::OpenerProcess opener(65534);
        opener.Open(file);
        auto denied = next();
        ASSERT_TRUE(denied);
        EXPECT_EQ(denied->Process().ProcessId(), opener.pid());
        EXPECT_EQ(denied->Process().RealUserId(), 65534u);
        EXPECT_EQ(denied->Event().File().Path(), file);
        // No result within 200 ms shows that the opener is still blocked, waiting for the answer.
        EXPECT_FALSE(opener.Result(200ms)) << "not held";
        EXPECT_EQ(denied->Authorize(false, false), RespondResultTypes::Success);
        EXPECT_EQ(opener.Result(5s), EPERM);

        opener.Open(file);
        auto allowed = next();
        ASSERT_TRUE(allowed);
        // The second argument asks for the allow to be remembered, so the next open must succeed
        // without a message.
        EXPECT_EQ(allowed->Authorize(true, true), RespondResultTypes::Success);
        EXPECT_EQ(opener.Result(5s), 0);
        opener.Open(file);
        EXPECT_EQ(opener.Result(5s), 0);
        EXPECT_FALSE(next(200ms)) << "the remembered allow was asked again";
        // Forgets the remembered allow, so the same open is asked about again.
        client.ClearCache();
        opener.Open(file);
        auto again = next();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Authorize(true, false), RespondResultTypes::Success);
        EXPECT_EQ(opener.Result(5s), 0);
    });
}
