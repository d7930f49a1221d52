// The pace at which a user makes ids his: a minute's worth at once, then as time passes.
#include "vlavclientd/ClaimRate.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class ClaimRateTest : public ::testing::Test {
protected:
    int takes(uid_t uid, int perMinute, int tries)
    {
        int taken = 0;
        for (int i = 0; i < tries; ++i)
            taken += rate.Take(uid, perMinute);
        return taken;
    }

    ClaimRate::Clock::time_point now{};
    ClaimRate rate{[this] { return now; }};
};

TEST_F(ClaimRateTest, AMinutesWorthAtOnceThenAtTheRateAllowed)
{
    EXPECT_EQ(takes(1000, 30, 100), 30);
    // One id every two seconds: none after one second, one after two.
    now += 1s;
    EXPECT_EQ(takes(1000, 30, 10), 0);
    now += 1s;
    EXPECT_EQ(takes(1000, 30, 10), 1);
    // A long pause refills no more than a minute's worth.
    now += 1h;
    EXPECT_EQ(takes(1000, 30, 100), 30);
}

TEST_F(ClaimRateTest, EachUserHasHisOwnAndNoneMeansNone)
{
    EXPECT_EQ(takes(1000, 5, 10), 5);
    EXPECT_EQ(takes(1001, 5, 10), 5);
    EXPECT_EQ(takes(1002, 0, 10), 0);
    // A clock that goes back gives nothing.
    now -= 1h;
    EXPECT_EQ(takes(1000, 5, 10), 0);
}

} // namespace
