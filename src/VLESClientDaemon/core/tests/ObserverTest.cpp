/*
 * Checks that a handler registered through Observer can wait for another thread posting to the
 * same center, and that removed observers get no more calls. Posting a Ping runs OnPing, which
 * starts a thread that posts a Pong, so OnPong runs while OnPing is still waiting.
 */
#include "vlesclientd/Notification/Observer.h"

#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

class Ping : public Poco::Notification {};
class Pong : public Poco::Notification {};

// A handler that, like stopping protection, waits for another thread that posts.
class Waiter {
public:
    void OnPing(const Poco::AutoPtr<Ping>&)
    {
        auto other = std::async(std::launch::async, [] {
            Poco::NotificationCenter::defaultCenter().postNotification(new Pong);
        });
        finished = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    void OnPong(const Poco::AutoPtr<Pong>&) { ++pongs; }
    bool finished = false;
    // Atomic because OnPong runs on the posting thread, which is not the thread that runs the
    // test.
    std::atomic<int> pongs{0};
};

} // namespace

TEST(ObserverTest, AHandlerMayWaitForAThreadThatPostsMeanwhile)
{
    Waiter waiter;
    using PingObserver = Veltra::Notification::Observer<Waiter, Ping>;
    using PongObserver = Veltra::Notification::Observer<Waiter, Pong>;
    auto& center = Poco::NotificationCenter::defaultCenter();
    center.addObserver(PingObserver(waiter, &Waiter::OnPing));
    center.addObserver(PongObserver(waiter, &Waiter::OnPong));
    // Handlers run inside the post, so `finished` and `pongs` are both settled when this returns.
    center.postNotification(new Ping);
    EXPECT_TRUE(waiter.finished) << "the other thread's post waited for the running handler";
    EXPECT_EQ(waiter.pongs, 1);
    center.removeObserver(PingObserver(waiter, &Waiter::OnPing));
    center.removeObserver(PongObserver(waiter, &Waiter::OnPong));
    center.postNotification(new Pong);
    EXPECT_EQ(waiter.pongs, 1) << "removed observers are not called";
    EXPECT_FALSE(center.hasObservers());
}
