// The real vlavclientd runs its stored jobs against the real vlavserver under a temporary
// root. The daemon serves its command socket at another path; a recorder at the usual
// path catches what the jobs report and passes it on to the daemon.
#include "vlavclientd/JobListFile.h"

#include "JobTestSupport.h"

#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavscantest/CommandRecorder.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavquarantine/FileOperation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using JobTest::Eventually;
using JobTest::MakeJob;
using JobTest::WithWord;
using testing::ElementsAre;

std::string Record(const JobTest::Values& values)
{
    return VELTRA::FastBase64::Encode(MakeJob(values)->toString()) + '\x18';
}

class ScanJobsEndToEnd : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        DaemonTest::WriteLoggingConfig(root);
        // The reports are stored every second, so that the tests wait little.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app)
            << "ReportSocket = " << served << "\nReportIntervalSeconds = 1\n";
    }

    void TearDown() override
    {
        // What the daemon did is what a failure needs explained.
        if (HasFailure())
            std::cout << "daemon log:\n" << DaemonTest::ReadLog(root) << std::endl;
    }

    bool StartDaemon() { return daemon.StartServing(served); }

    // The jobs a list file holds.
    std::vector<std::shared_ptr<VELTRA::ISettings>> Stored(const std::string& list) const
    {
        return JobListFile::Decode(root.readFile(list));
    }

    // True once the daemon has logged its `count`th minute pass.
    bool Passes(std::size_t count) const
    {
        return Eventually([&] {
            std::ifstream in(root(DaemonTest::LogFile));
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::size_t found = 0;
            for (std::size_t at = log.find("vlb2bclient is "); at != std::string::npos;
                 at = log.find("vlb2bclient is ", at + 1))
                ++found;
            return found >= count;
        });
    }

    std::string served = root("/var/run/veltra/avclient.real");
    ScanTest::CommandRecorder recorder{root("/var/run/veltra/avclient"), served};
    DaemonTest::Daemon daemon{root};
};

TEST_F(ScanJobsEndToEnd, AStoredJobScansWhenItsTimeHasComeAndItsListSurvivesARestart)
{
    const std::string eicar = write("job/eicar.com", VeltraTesting::EicarString());
    write("job/clean1.txt", "clean");
    write("job/deeper/clean2.txt", "clean");
    // Its start time has passed: the daemon's first pass starts it.
    root.writeFile("/var/log/veltra/local_job.lst",
                   Record({{"JobID", "e2e-job"}, {"JobType", "1"}, {"IsLocalJob", "TRUE"}, {"Engines", "1"},
                           {"JobFolders", data + "/job"}, {"FileAction", "3"},
                           {"StartDate", JobTest::DateText(std::time(nullptr) - 60)}}) +
                       Record({{"JobID", "nightly"}, {"JobType", "2"}, {"IntervalMode", "2"}, {"IsLocalJob", "TRUE"},
                               {"Periodic", "2030-01-01T03:00:00"}, {"JobFolders", data + "/job"}}));
    ASSERT_TRUE(StartDaemon());
    ASSERT_TRUE(Eventually([&] { return !WithWord(recorder.Messages(), "JOBDONE").empty(); }));
    const auto messages = recorder.Messages();
    EXPECT_THAT(WithWord(messages, "JOBSTART"), ElementsAre("JOBSTART\ne2e-job\n"));
    EXPECT_THAT(WithWord(messages, "REPORT"),
                ElementsAre("REPORT\ne2e-job\t" + eicar + "\tINFECTED\tEngineB : " + eicar + " : EICAR-Test-File"));
    EXPECT_THAT(WithWord(messages, "JOBDONE"), ElementsAre("JOBDONE\n0\ne2e-job\n3\n1\n0"));
    EXPECT_THAT(WithWord(messages, "TOTALFILECOUNT"), ElementsAre("TOTALFILECOUNT\ne2e-job\n3"));

    // The daemon took the detection in and did what the job's file action says: the file
    // is in the quarantine, and the report is stored.
    const std::string db = root("/usr/local/share/ScanReport.db");
    const std::string rows = "SELECT ProfileID, State, FileName, VirusName, QuarFile LIKE '" +
                             root("/private/var/veltra/qpath/") + "%' FROM ScanReport";
    ASSERT_TRUE(Eventually([&] { return !VeltraTesting::SqlQuery(db, rows).rows.empty(); }));
    EXPECT_EQ(VeltraTesting::SqlQuery(db, rows).rows,
              (std::vector<VeltraTesting::SqlRow>{{"e2e-job", "6", eicar, "EICAR-Test-File", "1"}}));
    EXPECT_FALSE(fs::exists(eicar));
    EXPECT_TRUE(fs::exists(data + "/job/clean1.txt"));
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(root("/private/var/veltra/qpath")))
        entries += entry.path().extension() == ".ifo";
    EXPECT_EQ(entries, 1u);
    ASSERT_EQ(daemon.Terminate(), 0);

    // Both jobs are stored; the one-time job as finished.
    auto stored = Stored("/var/log/veltra/local_job.lst");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->getString("JobID", ""), "e2e-job");
    EXPECT_EQ(stored[0]->getString("JobStatus", ""), "1");
    EXPECT_EQ(stored[1]->getString("JobID", ""), "nightly");

    // After a restart the lists are read again; the finished job does not run again.
    ASSERT_TRUE(StartDaemon());
    ASSERT_TRUE(Passes(2));
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_EQ(WithWord(recorder.Messages(), "JOBSTART").size(), 1u);
    stored = Stored("/var/log/veltra/local_job.lst");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->getString("JobStatus", ""), "1");
    EXPECT_EQ(stored[1]->getString("Periodic", ""), "2030-01-01T03:00:00");
}

TEST_F(ScanJobsEndToEnd, AFileActionJobRestoresAQuarantinedFile)
{
    const std::string file = write("restore/eicar.com", VeltraTesting::EicarString());
    std::string entry = file;
    ASSERT_TRUE(VELTRA::FileOperation(root("/private/var/veltra/qpath/"), VELTRA::Requester::Root(),
                                      server->SocketPath())
                    .execMoveToQuarantine(entry, "EICAR-Test-File", "e2e-job"));
    ASSERT_FALSE(fs::exists(file));
    // The management server's order to move the file back.
    root.writeFile("/var/log/veltra/job.lst",
                   Record({{"JobID", "restore-job"}, {"JobType", "3"}, {"JobFolders", file},
                           {"QuarantinePath", entry}, {"TransactionID", "T-9"}}));
    ASSERT_TRUE(StartDaemon());
    ASSERT_TRUE(Eventually([&] { return !JobTest::FullReports(recorder.Messages()).empty(); }));
    const auto reports = JobTest::FullReports(recorder.Messages());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "e2e-job");
    EXPECT_EQ(reports[0].get("State"), "9");
    EXPECT_EQ(reports[0].get("TransactionGUID"), "T-9");
    EXPECT_EQ(reports[0].get("FileName"), file);
    EXPECT_EQ(root.readFile(file.substr(root.path().size())), VeltraTesting::EicarString());
    EXPECT_FALSE(fs::exists(entry));
    ASSERT_EQ(daemon.Terminate(), 0);
    // A file action is done once: it stays in its list as done (finished, 1), for the
    // management agent to report its state; a finished one is never run again.
    const auto stored = Stored("/var/log/veltra/job.lst");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->getString("JobStatus", ""), "1");
}

} // namespace
