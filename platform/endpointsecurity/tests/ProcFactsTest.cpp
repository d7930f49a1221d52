#include "ProcFacts.h"

#include <gtest/gtest.h>

#include <sys/fanotify.h>
#include <fcntl.h>
#include <unistd.h>

using namespace VELTRA::ESPort;

TEST(ProcFactsTest, AProcessIsDescribedByProc)
{
    const ProcessInfo self = ReadProcessFacts(::getpid());
    EXPECT_EQ(AuditTokenToPid(self.auditToken), ::getpid());
    EXPECT_EQ(AuditTokenToRuid(self.auditToken), ::getuid());
    EXPECT_EQ(AuditTokenToEuid(self.auditToken), ::geteuid());
    EXPECT_EQ(AuditTokenToRgid(self.auditToken), ::getgid());
    EXPECT_EQ(self.ppid, ::getppid());
    EXPECT_EQ(self.groupId, ::getpgrp());
    EXPECT_EQ(self.sessionId, ::getsid(0));
    EXPECT_GT(AuditTokenToPidVersion(self.auditToken), 0u) << "the start time tells a reused id apart";
    ASSERT_TRUE(self.executable);
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(self.executable->path, exe);
    EXPECT_TRUE(S_ISREG(self.executable->stat.st_mode));

    const ProcessInfo gone = ReadProcessFacts(0x3ffffff0);
    EXPECT_EQ(AuditTokenToPid(gone.auditToken), 0x3ffffff0);
    EXPECT_EQ(gone.executable->path, "");
}

TEST(ProcFactsTest, AProcessHoldingAFanotifyGroupIsAListener)
{
    ListenerCache cache;
    const uint32_t start = AuditTokenToPidVersion(ReadProcessFacts(::getpid()).auditToken);
    EXPECT_FALSE(cache.IsListener(::getpid(), start));
    const int fd = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, O_RDONLY);
    if (fd < 0)
        GTEST_SKIP() << "fanotify is not available";
    EXPECT_FALSE(cache.IsListener(::getpid(), start)) << "remembered per process";
    ListenerCache fresh;
    EXPECT_TRUE(fresh.IsListener(::getpid(), start));
    ::close(fd);
}

TEST(ProcFactsTest, PathsAreUnderAFolderAtAFolderBoundary)
{
    struct Case {
        const char* path;
        const char* folder;
        bool under;
    };
    const std::vector<Case> cases = {
        {"/home/a", "/home/a", true},   {"/home/a/x/y", "/home/a", true}, {"/home/ab", "/home/a", false},
        {"/home", "/home/a", false},    {"/anything", "/", true},         {"", "/", false},
        {"(deleted)", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathIsUnder(c.path, c.folder), c.under) << c.path << " under " << c.folder;
}
