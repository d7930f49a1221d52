// The size bounds of a user's words, with short limits: exactly at a bound is taken, one
// byte more is not; a "set" line is bounded as a whole and in each key and list item.
#include "vlavserver/RequestBounds.h"

#include <gtest/gtest.h>

#include <string>

using VELTRA::RequestBounds;

namespace {

TEST(RequestBounds, EachWordIsHeldToItsOwnBound)
{
    const RequestBounds bounds(RequestBounds::Limits{8, 40});
    const std::string eight(8, 'a');
    const std::string nine(9, 'a');
    const struct {
        std::string line;
        bool taken;
    } cases[] = {
        {"scan:" + eight, true},
        {"scan:" + nine, false},
        {"scanpath:" + nine, false},
        {"ioscan:" + std::string(5, 'a') + "|2|3", false}, // the whole argument counts
        {"fioscan:" + eight, true},
        {eight + "#scan:x", true},
        {nine + "#pid", false},
        {"set:" + eight + "=" + eight + "," + eight + "|b=1", true},
        {"set:a=1," + nine + ",2", false},
        {"set:" + nine + "=1", false},
        {"set:a=" + nine, false},
        {"set:a=1|b=2|c=3|d=4|e=5|f=6|g=7|h=8|i=99", true}, // 40 bytes
        {"set:a=1|b=2|c=3|d=4|e=5|f=6|g=7|h=8|i=999", false},
        // Words without a bound of their own are held to the frame alone.
        {"new:" + std::string(30, 'n'), true},
        {"get:" + std::string(30, 'g'), true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bounds.check(c.line).empty(), c.taken) << c.line << ": " << bounds.check(c.line);
    EXPECT_EQ(bounds.check("scan:" + nine), "the argument of \"scan\" has 9 bytes, at most 8");
}

TEST(RequestBounds, TheFrameFitsTheLongestWord)
{
    // A whole "set" line, or a profile name, "#", "scanpath:" and a path.
    EXPECT_EQ(RequestBounds(RequestBounds::Limits{8, 40}).maxFrameBytes(), 40u);
    EXPECT_EQ(RequestBounds(RequestBounds::Limits{8, 10}).maxFrameBytes(), 8u + 1 + 8 + 1 + 8);
    EXPECT_EQ(RequestBounds().maxFrameBytes(), 64u * 1024);
}

} // namespace
