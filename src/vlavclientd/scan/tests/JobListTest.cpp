// The job-list files: what is written, what is read back, and that a failed or impossible
// write never costs a stored job.
#include "vlavclientd/ScanPack.h"

#include "JobTestSupport.h"

#include "testing/LogCapture.h"
#include "testing/PrivateTmpfs.h"
#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using JobTest::MakeJob;
using testing::ElementsAre;

// The jobs' order is kept, so a comparison with ElementsAre checks the order as well as the ids.
// The entries are dereferenced unchecked, so the list must hold no null job.
std::vector<std::string> Ids(const std::list<std::shared_ptr<VELTRA::ISettings>>& jobs)
{
    std::vector<std::string> ids;
    for (const auto& job : jobs)
        ids.push_back(job->getString("JobID", ""));
    return ids;
}

// The settings text without its change stamps (reading a text stamps it anew).
std::string Unstamped(const std::shared_ptr<VELTRA::ISettings>& job)
{
    // Reading a text stamps it anew, so an original and its reread copy differ in these digits
    // alone. Replacing the whole key and value with "S" lets the rest be compared exactly.
    static const std::regex stamp("\"MAPSETTINGSUPDATETIMESTAMP\":\"[0-9]+\"");
    return std::regex_replace(job->toString(), stamp, "S");
}

// A record is the Base64 of the job's settings text, ended by the byte 0x18. That byte is not in
// the Base64 alphabet, so it cannot occur inside a record. The text includes the change stamps, so
// the expected record has to come from the very job object that was written, in the state it had
// then.
std::string Record(const std::shared_ptr<VELTRA::ISettings>& job)
{
    return VELTRA::FastBase64::Encode(job->toString()) + '\x18';
}

class JobListTest : public ::testing::Test {
protected:
    // Both lists lie under the temporary root. Several ScanPack objects made from these options
    // share the same two files, which is how a test checks what a later instance reads back.
    ScanPack::Options Options() const
    {
        ScanPack::Options options;
        options.jobListPath = jobList;
        options.localJobListPath = localJobList;
        return options;
    }

    // Members are initialized in the order they are declared, so the root has to stay above the
    // two paths built from it.
    VeltraTesting::TempRoot root;
    std::string jobList = root("/var/log/veltra/job.lst");
    std::string localJobList = root("/var/log/veltra/local_job.lst");
    VeltraTesting::LogCapture log{"AVClient.Scan.ScanModule"};
};

TEST_F(JobListTest, ScanJobsAreWrittenInIdOrderAndReadBackUnchanged)
{
    ScanPack pack(Options());
    // Long enough for line breaks inside the record.
    auto b = MakeJob({{"JobID", "B"}, {"JobType", "2"}, {"IntervalMode", "2"}, {"Periodic", "2030-03-01T10:00:00"},
                      {"ExcludePaths", std::string(200, 'x')}, {"JobStatus", "3"}});
    auto a = MakeJob({{"JobID", "A"}, {"JobType", "1"}, {"StartDate", "2030-03-01T10:00:00"}});
    // B goes in before A, so the order A, B in the file can come from the ids and not from the
    // order of adding.
    pack.add_job(JOBMAP_LOCAL, b);
    pack.add_job(JOBMAP_LOCAL, a);
    // Neither a job without a type nor one marked for deletion is stored.
    pack.add_job(JOBMAP_LOCAL, MakeJob({{"JobID", "N"}, {"StartDate", "2030-03-01T10:00:00"}}));
    pack.add_job(JOBMAP_LOCAL, MakeJob({{"JobID", "D"}, {"JobType", "1"}, {"JobStatus", "8"}}));
    ASSERT_TRUE(pack.savejob(localJobList, JOBMAP_LOCAL));
    const std::string written = root.readFile("/var/log/veltra/local_job.lst");
    // The comparison covers the whole file: records follow one another with nothing between them
    // but their terminators, and neither N nor D left a trace.
    EXPECT_EQ(written, Record(a) + Record(b));
    // The 200-character ExcludePaths makes the encoder wrap its output. A reader therefore has to
    // split the file at 0x18 and not at line ends, or B would fall apart.
    EXPECT_NE(Record(b).find("\r\n"), std::string::npos);

    // A second ScanPack is used so that the jobs can come from the file alone and not from the
    // memory of the one that wrote it.
    ScanPack reread(Options());
    ASSERT_TRUE(reread.loadjob(localJobList, JOBMAP_LOCAL));
    const auto jobs = reread.RetrieveJobs(JOBMAP_LOCAL);
    EXPECT_THAT(Ids(jobs), ElementsAre("A", "B"));
    EXPECT_EQ(Unstamped(jobs.front()), Unstamped(a));
    EXPECT_EQ(Unstamped(jobs.back()), Unstamped(b));
    EXPECT_TRUE(reread.RetrieveJobs(JOBMAP_SERVER).empty());

    // A file action of the management server's is on disk once it is filed, before it has
    // run (a crash must not lose it), and read back with its list.
    ScanPack actions(Options());
    const auto g = MakeJob({{"JobID", "G"}, {"JobType", "6"}, {"JobFolders", "/x"}});
    // No savejob call follows: add_job itself has to write the list for this job.
    actions.add_job(JOBMAP_SERVER, g);
    EXPECT_EQ(root.readFile("/var/log/veltra/job.lst"), Record(g));
    ScanPack again(Options());
    // Neither loadjob nor load_setting was called on this instance, so the management server's
    // list has to be found without an explicit load.
    EXPECT_THAT(Ids(again.RetrieveJobs(JOBMAP_SERVER)), ElementsAre("G"));
}

TEST_F(JobListTest, BadRecordsAreSkippedAndWorkingJobsReadAsOpen)
{
    auto working = MakeJob({{"JobID", "w"}, {"JobType", "1"}, {"JobStatus", "6"}});
    auto stopping = MakeJob({{"JobID", "s"}, {"JobType", "1"}, {"JobStatus", "7"}});
    auto now = MakeJob({{"JobID", "n"}, {"JobType", "2"}, {"JobStatus", "4"}});
    // Unlike "n", which has the same type but no Periodic at all, this job carries a start time
    // that cannot be parsed, and it is refused for that.
    auto badDate = MakeJob({{"JobID", "bad"}, {"JobType", "2"}, {"Periodic", "soon"}});
    auto noId = MakeJob({{"JobType", "1"}});
    std::string last = Record(now);
    last.pop_back(); // the last record may lack its terminator
    // In file order: a fragment, an empty record, "w", "bad", the job without an id, plain text,
    // "s" and the unterminated "n". Three of the eight survive. A hex escape swallows any hex
    // digits after it, so \x18 has to stay at the end of its literal.
    root.writeFile("/var/log/veltra/job.lst", "x\x18\x18" + Record(working) + Record(badDate) + Record(noId) +
                                                  "not base64 at all\x18" + Record(stopping) + last);
    ScanPack pack(Options());
    // Bad records do not make the load fail; the result tells whether the file could be read.
    ASSERT_TRUE(pack.loadjob(jobList, JOBMAP_SERVER));
    const auto jobs = pack.RetrieveJobs(JOBMAP_SERVER);
    ASSERT_THAT(Ids(jobs), ElementsAre("n", "s", "w"));
    // Status 6 is the one changed by reading, to 0; 7 and 4 come back as they were stored.
    EXPECT_EQ(JobTest::Status(pack.find_job("w")), "0");
    EXPECT_EQ(JobTest::Status(pack.find_job("s")), "7");
    EXPECT_EQ(JobTest::Status(pack.find_job("n")), "4");
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "job bad refused: Syntax error"));

    // A missing file loads nothing; one that cannot be read is a failure.
    EXPECT_TRUE(pack.loadjob(root("/var/log/veltra/none.lst"), JOBMAP_LOCAL));
    // A directory under the list's name exists but cannot be read as a file, which gives a read
    // failure that does not depend on the user's permissions.
    fs::create_directories(root("/var/log/veltra/folder.lst"));
    EXPECT_FALSE(pack.loadjob(root("/var/log/veltra/folder.lst"), JOBMAP_LOCAL));
    EXPECT_TRUE(pack.RetrieveJobs(JOBMAP_LOCAL).empty());
}

TEST_F(JobListTest, AFailedWriteIsReportedAndLeavesNoTemporaryFile)
{
    ScanPack pack(Options());
    pack.add_job(JOBMAP_SERVER, MakeJob({{"JobID", "A"}, {"JobType", "1"}}));
    // Something the new list cannot replace lies where it belongs.
    fs::create_directories(jobList + "/inside");
    EXPECT_FALSE(pack.savejob(jobList, JOBMAP_SERVER));
    EXPECT_FALSE(pack.save_setting());
    EXPECT_TRUE(log.contains("failed to write job list " + jobList, Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("Failed to save HQS job: " + jobList, Poco::Message::PRIO_ERROR));
    // The other list was still written.
    EXPECT_TRUE(fs::is_regular_file(localJobList));
    // The failed write must not clear its way by deleting what lies at the target.
    EXPECT_TRUE(fs::is_directory(jobList + "/inside"));
    // The search is for ".tmp" anywhere in a name, so it does not depend on how a temporary file
    // is named in full.
    for (const auto& entry : fs::directory_iterator(root("/var/log/veltra")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(JobListTest, AFullDiskKeepsTheOldList)
{
    // The lists need a small file system of their own that can be filled up, so the options are
    // built here and not taken from the fixture. An ASSERT that fails inside the lambda leaves the
    // lambda, not the test function.
    VeltraTesting::RunInPrivateTmpfs([](const std::string& folder) {
        ScanPack::Options options;
        options.jobListPath = folder + "/job.lst";
        options.localJobListPath = folder + "/local_job.lst";
        ScanPack pack(options);
        pack.add_job(JOBMAP_SERVER, MakeJob({{"JobID", "A"}, {"JobType", "1"}}));
        ASSERT_TRUE(pack.savejob(options.jobListPath, JOBMAP_SERVER));
        // Taken before the disk is filled and B is added, this is the exact content the file must
        // still have at the end.
        const std::string before = Record(pack.find_job("A"));
        {
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string block(1 << 16, 'f');
            // Blocks of 64 KiB are written until one fails, so less than one block should be left
            // free. The loop ends because the file system is limited in size.
            while (filler.write(block.data(), block.size()))
                ;
        }
        // B's 131072-character value grows to more than 174,000 characters in Base64, far beyond
        // the 64 KiB that may be left, so the new list cannot fit.
        pack.add_job(JOBMAP_SERVER,
                     MakeJob({{"JobID", "B"}, {"JobType", "1"}, {"ExcludePaths", std::string(1 << 17, 'x')}}));
        EXPECT_FALSE(pack.savejob(options.jobListPath, JOBMAP_SERVER));
        std::ifstream in(options.jobListPath, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    });
}

TEST_F(JobListTest, AListThatCouldNotBeReadIsNeverWrittenOver)
{
    auto local = MakeJob({{"JobID", "L"}, {"JobType", "1"}});
    // This list is well formed, so its absence from memory later on is due to the other list's
    // failure and not to its own content.
    root.writeFile("/var/log/veltra/local_job.lst", Record(local));
    fs::create_directories(jobList);
    ScanPack pack(Options());
    EXPECT_FALSE(pack.load_setting());
    // The local list is not read when the management server's cannot be ...
    EXPECT_TRUE(pack.RetrieveJobs(JOBMAP_LOCAL).empty());
    // ... and neither is written over with what is (not) in memory.
    pack.add_job(JOBMAP_LOCAL, MakeJob({{"JobID", "new"}, {"JobType", "1"}}));
    // The refusal outlasts the failed load: a job added since then does not lift it. Writing now
    // would replace the stored "L" with "new" alone.
    EXPECT_FALSE(pack.save_setting());
    EXPECT_EQ(root.readFile("/var/log/veltra/local_job.lst"), Record(local));
    EXPECT_TRUE(fs::is_directory(jobList));
}

TEST_F(JobListTest, FreshInstallationStartsWithoutListsAndWritesBothEmpty)
{
    ScanPack pack(Options());
    EXPECT_TRUE(pack.load_setting());
    EXPECT_TRUE(pack.save_setting());
    // An empty list is a file of zero bytes, with no header and no lone terminator.
    EXPECT_EQ(root.readFile("/var/log/veltra/job.lst"), "");
    EXPECT_EQ(root.readFile("/var/log/veltra/local_job.lst"), "");
}

} // namespace
