/*
 * Checks that FileDescriptor owns one descriptor: it closes it once, hands it on when moved and
 * gives it up on release. Real descriptors on /dev/null are used, and IsOpen asks the kernel about
 * the raw number after the owner has let go of it.
 */
#include "vlutil/FileDescriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

using Veltra::FileDescriptor;

namespace {

bool IsOpen(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(FileDescriptor, ClosesWhatItHoldsExactlyOnce)
{
    int raw = -1;
    {
        FileDescriptor fd(OpenNull());
        raw = fd.get();
        ASSERT_TRUE(fd);
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));

    FileDescriptor fd(OpenNull());
    raw = fd.get();
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd);
    EXPECT_EQ(fd.get(), -1);
    EXPECT_FALSE(IsOpen(raw));
    EXPECT_FALSE(fd.close()) << "nothing left to close";

    EXPECT_FALSE(FileDescriptor());
    EXPECT_FALSE(FileDescriptor(-1));
    EXPECT_FALSE(FileDescriptor(-1).close());
}

TEST(FileDescriptor, MovesHandTheDescriptorOnAndReleaseGivesItUp)
{
    FileDescriptor first(OpenNull());
    const int raw = first.get();
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);

    // Opened while second still holds raw, so the two numbers differ and the closing of the
    // replaced one can be seen by itself.
    FileDescriptor third(OpenNull());
    const int replaced = third.get();
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_FALSE(IsOpen(replaced)) << "the descriptor it held before is closed";
    EXPECT_TRUE(IsOpen(raw));

    const int released = third.release();
    EXPECT_EQ(released, raw);
    EXPECT_FALSE(third);
    EXPECT_TRUE(IsOpen(raw)) << "released, not closed";

    // Ownership has to return to the object here, or the released descriptor would stay open.
    third.reset(released);
    EXPECT_EQ(third.get(), raw);
    third.reset();
    EXPECT_FALSE(third);
    EXPECT_FALSE(IsOpen(raw));
}

} // namespace
