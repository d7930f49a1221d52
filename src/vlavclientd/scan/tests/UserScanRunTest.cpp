// A user's scan job runs in a process of that user (the built daemon started again), against
// the real scan server: it reads what the user may read, reports as any scan job does, tells
// its end to the job, and a stop, a pause or a user without an account end it as they must.
#include "vlavclientd/ScanJob.h"

#include "JobTestSupport.h"

#include "vlavclientd/JobValues.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavscantest/CommandRecorder.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using JobTest::Eventually;
using JobTest::MakeJob;
using JobTest::Status;
using testing::HasSubstr;

constexpr uid_t Nobody = 65534;

class UserScanRunTest : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "running a job as another user needs root";
        ScanTest::ScanServerTest::SetUp();
        // The user's process reaches the sockets and the data folder.
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra", "/data"})
            ::chmod(root(dir).c_str(), 0755);
        ::chmod(recorder.Path().c_str(), 0666);
    }

    ScanJobContext Context() const
    {
        ScanJobContext context;
        context.commandSocketPath = recorder.Path();
        context.scanServerSocket = server->SocketPath();
        context.timings.connectFailurePause = Poco::Timespan(0, 1000);
        context.timings.pausePoll = Poco::Timespan(0, 5000);
        context.userScan.program = VLAVCLIENTD_PROGRAM;
        return context;
    }

    // A one-time scan job of `user` over `folders`.
    static std::shared_ptr<VELTRA::ISettings> UsersJob(const std::string& id, const std::string& folders,
                                                       uid_t user = Nobody)
    {
        return MakeJob({{"JobID", id}, {"JobType", "1"}, {"JobFolders", folders}, {"IsLocalJob", "TRUE"},
                        {"UserID", std::to_string(user)}, {"Engines", "1"}});
    }

    std::vector<std::string> Words(const std::vector<std::string>& messages) const
    {
        std::vector<std::string> words;
        for (const auto& message : messages)
            words.push_back(message.substr(0, message.find('\n')));
        return words;
    }

    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient")};
    VeltraTesting::LogCapture log{std::vector<std::string>{"AVClient.Scan.UserScan", "AVClient.Scan.ScanJob"}};
};

TEST_F(UserScanRunTest, TheJobReadsWhatTheUserMayReadAndTellsItsEnd)
{
    const std::string own = write("user/own.com", VeltraTesting::EicarString());
    write("user/clean.txt", "clean");
    ASSERT_EQ(::chown(own.c_str(), Nobody, Nobody), 0);
    write("secret/eicar.com", VeltraTesting::EicarString());
    ASSERT_EQ(::chmod((data + "/secret").c_str(), 0700), 0);

    auto job = UsersJob("user-job", data + "/secret|" + data + "/user");
    ScanJob scanJob({}, job, Context());
    scanJob.Invoke("user-job");
    ASSERT_TRUE(scanJob.HasRun());
    ASSERT_TRUE(Eventually([&] { return !scanJob.Running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Status(job), "1");
    EXPECT_EQ(job->getString("ScannedFileCount", ""), "2");
    EXPECT_EQ(job->getString("InfectedFileCount", ""), "1");

    const auto messages = recorder.Messages();
    std::vector<std::string> reports;
    for (const auto& message : messages)
        if (message.rfind("REPORT\n", 0) == 0)
            reports.push_back(message);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports.front(), HasSubstr("user-job\t" + own + "\t"));
    // The scan task's messages (the file counter's run beside them) begin and end the job.
    auto words = Words(messages);
    words.erase(std::remove(words.begin(), words.end(), "TOTALFILECOUNT"), words.end());
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), "JOBSTART");
    EXPECT_EQ(words.back(), "JOBDONE");
    bool done = false;
    for (const auto& message : messages)
        done = done || message == "JOBDONE\n0\nuser-job\n2\n1\n0";
    EXPECT_TRUE(done);
    // The root-only folder is not even counted.
    bool totalTwo = false;
    for (const auto& message : messages)
        totalTwo = totalTwo || message == "TOTALFILECOUNT\nuser-job\n2";
    EXPECT_TRUE(totalTwo);
    // The process's log reaches the daemon's.
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_INFORMATION, "[user-job] Scan profile excludes path : /proc"));
}

TEST_F(UserScanRunTest, AUserWithoutAnAccountLeavesTheJobInError)
{
    write("user/clean.txt", "clean");
    auto job = UsersJob("ghost-job", data + "/user", 3999999);
    ScanJob scanJob({}, job, Context());
    scanJob.Invoke("ghost-job");
    ASSERT_TRUE(Eventually([&] { return !scanJob.Running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Status(job), "2");
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "the job's user 3999999 cannot be taken on"));
    for (const auto& word : Words(recorder.Messages()))
        EXPECT_NE(word, "REPORT");
}

// A slow engine: a run lasts long enough to be paused and stopped.
class SlowUserScanRunTest : public UserScanRunTest {
protected:
    void prepare() override { root.writeFile("/var/lib/bdav/bdcore.ini", "ScanDelayMs = 50\n"); }
};

// A run that was paused (its process stopped) and is then stopped ends cancelled, at once.
TEST_F(SlowUserScanRunTest, APausedJobThatIsStoppedEndsCancelled)
{
    for (int i = 0; i < 200; ++i)
        write("many/file" + std::to_string(i) + ".txt", "clean " + std::to_string(i));
    auto job = MakeJob({{"JobID", "stopped-job"}, {"JobType", "1"}, {"JobFolders", data + "/many"},
                        {"IsLocalJob", "TRUE"}, {"UserID", std::to_string(Nobody)}, {"Engines", "0"}});
    // The daemon's bound of a check call (the profile's removal is one).
    ScanJobContext context = Context();
    context.timings.checkLimit = Poco::Timespan(10, 0);
    ScanJob scanJob({}, job, context);
    scanJob.Invoke("stopped-job");
    ASSERT_TRUE(scanJob.HasRun());
    // The user's process has begun the job.
    ASSERT_TRUE(Eventually([&] {
        const auto words = Words(recorder.Messages());
        return std::find(words.begin(), words.end(), "JOBSTART") != words.end();
    }));
    ASSERT_TRUE(scanJob.scanner()->pause());
    scanJob.Stop();
    ASSERT_TRUE(Eventually([&] { return !scanJob.Running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Status(job), "5");
    bool cancelled = false;
    for (const auto& message : recorder.Messages())
        cancelled = cancelled || message.rfind("JOBDONE\n1\nstopped-job\n", 0) == 0;
    EXPECT_TRUE(cancelled);
    // The stopped run's profile is gone from the scan server, as a finished run's is: left
    // there, it would count against the user's profiles until the server restarts.
    EXPECT_THAT(VELTRA::AVClientSocket(server->SocketPath()).newprofile("stopped-job"), testing::StartsWith("OK"));
    EXPECT_FALSE(log.containsPart(Poco::Message::PRIO_ERROR, "failed to remove scan profile"));
}

} // namespace
