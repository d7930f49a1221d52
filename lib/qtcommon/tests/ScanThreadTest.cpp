// The GUI's scan thread against the real scan server under a temporary root (and, for the
// answers a real server never gives, a scripted stand-in on a socket of its own).
#include "qtcommon/ScanThread.h"

#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavscantest/ScanServerTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <fstream>

using testing::HasSubstr;
using testing::UnorderedElementsAre;

namespace {

// Upper bound in milliseconds for each of the two waits in Walk; a walk that ends sooner is not
// held up by it.
constexpr int WaitMs = 20000;

ScanThreadOptions Quick(const std::string& socket = {})
{
    // The pause after a failed connection is 0 seconds and 10000 microseconds, thus 10 ms, which
    // keeps the tests without a server short. The Btrfs answer is fixed so that the exclusions do
    // not depend on the machine's root file system.
    ScanThreadOptions options;
    options.socketPath = socket;
    options.connectFailurePause = Poco::Timespan(0, 10000);
    options.rootOnBtrfs = false;
    return options;
}

// What one walk reported through its signals, in order of arrival. A detection is the path, a
// space and the state name; an error keeps the path only; code is the first argument of the done
// signal.
struct Outcome {
    QStringList visited;
    QStringList detections;
    QStringList errors;
    QString code;
};

Outcome Walk(ScanThread& thread, const QStringList& targets)
{
    // Connects to the signals, starts the walk and runs this thread's event loop until the done
    // signal has come. The receiver lives in the calling thread, so signals sent from the scan
    // thread are queued and the lambdas fill outcome here, without a lock. The connections must
    // exist before Start, or early signals would be lost.
    Outcome outcome;
    // Declared after outcome and so destroyed before it, which cuts the connections before the
    // object the lambdas write to is gone.
    QObject receiver;
    QObject::connect(&thread, &ScanThread::signal_scanFileChanged, &receiver,
                     [&](const QString& path) { outcome.visited << path; });
    QObject::connect(&thread, &ScanThread::signal_receiveJobReport, &receiver,
                     [&](VELTRA::ObjectContainer::TPtr result) {
                         outcome.detections << QString::fromStdString(result->filePath() + " " +
                                                                      VELTRA::ObjectContainer::ScanResult::stateToString(
                                                                          result->state()));
                     });
    QObject::connect(&thread, &ScanThread::signal_scanError, &receiver,
                     [&](const QString& path, const QString&) { outcome.errors << path; });
    QSignalSpy done(&thread, &ScanThread::signal_scanjobDone);
    thread.Start(targets, {});
    // The spy records a signal sent before the wait starts (a walk that fails at once ends
    // before this thread gets here on a busy machine), which its wait() would miss.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, WaitMs));
    EXPECT_TRUE(thread.wait(WaitMs));
    // Reports may still be queued for the receiver when the thread has ended; they are delivered
    // here so that outcome is complete.
    QCoreApplication::processEvents();
    // Without a done signal the code stays empty, which matches none of the expected codes, and
    // takeFirst() is not called on an empty list.
    outcome.code = done.isEmpty() ? QString() : done.takeFirst().at(0).toString();
    return outcome;
}

// Runs against the real scan server of the base fixture, which also provides the data folder and
// write(). The profile is shared with the thread under test, so a test can change it between two
// walks.
class ScanThreadTest : public ScanTest::ScanServerTest {
protected:
    QString q(const std::string& path) const { return QString::fromStdString(path); }
    std::shared_ptr<VELTRA::ScanProfileSetting> profile = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
};

TEST_F(ScanThreadTest, ScansAFolderAndReportsDetectionsOnly)
{
    const std::string eicar = write("scan/eicar.com", VeltraTesting::EicarString());
    const std::string suspicious = write("scan/sub/odd.bin", "xx VLTEST-SUSP xx");
    const std::string clean = write("scan/clean.txt", "nothing to see");
    profile->HeuristicEnabled(false);
    profile->MaxFileSize(5);
    ScanThread thread(profile, nullptr, Quick());
    const Outcome outcome = Walk(thread, {q(data + "/scan")});
    EXPECT_EQ(outcome.code, "0");
    // The order in which a folder is read is not fixed, so the paths are compared as a set. The
    // clean file is visited but must be missing from the detections.
    EXPECT_THAT(outcome.visited, UnorderedElementsAre(q(eicar), q(suspicious), q(clean)));
    EXPECT_THAT(outcome.detections, UnorderedElementsAre(q(eicar + " INFECTED"), q(suspicious + " SUSPICIOUS")));
    EXPECT_TRUE(outcome.errors.isEmpty());

    // The user's options reached the scan server's profile "SOD".
    const QMap<QString, QVariant> options = thread.ScanOptions();
    EXPECT_EQ(options.size(), 9);
    EXPECT_EQ(options.value("common.MaxFileSize").toString(), "5120");
    EXPECT_EQ(options.value("common.Heuristic").toString(), "0");
    // The comma after "/dev" shows that more exclusions follow the three built-in ones checked
    // here.
    EXPECT_THAT(options.value("common.ExcludePaths").toString().toStdString(), HasSubstr("/sys,/proc,/dev,"));
    // Asks the server itself over a separate connection, because ScanOptions() shows only what the
    // thread holds. The limit of 5 kilobytes has to arrive as 5120 bytes.
    const std::string dump = VELTRA::AVClientSocket().SendReceive("SOD#dump", false);
    EXPECT_THAT(dump, HasSubstr("MaxFileSize = 5120"));
    EXPECT_THAT(dump, HasSubstr("Heuristic = 0"));
}

TEST_F(ScanThreadTest, ProfileExclusionsAreLeftOutAndTheCopyTakenAtStartIsUsed)
{
    write("scan/keep.txt", "a");
    write("scan/private/skip.txt", "b");
    profile->ExcludePathList({data + "/scan/private"});
    ScanThread thread(profile, nullptr, Quick());
    const Outcome first = Walk(thread, {q(data + "/scan")});
    EXPECT_THAT(first.visited, UnorderedElementsAre(q(data + "/scan/keep.txt")));

    // The exclusion is taken away before the next start: the next walk sees both.
    profile->ExcludePathList({});
    // The same thread object is started a second time; it has to read the profile again instead of
    // keeping the exclusions of its first walk.
    const Outcome second = Walk(thread, {q(data + "/scan")});
    EXPECT_EQ(second.visited.size(), 2);
}

TEST_F(ScanThreadTest, NoScanServerEndsWithNoEngineBeforeAnyFile)
{
    write("scan/a.txt", "a");
    // The walk must meet a stopped server from its very first request, so a failed stop ends the
    // test here.
    ASSERT_EQ(server->Stop(), 0);
    ScanThread thread(profile, nullptr, Quick());
    const Outcome outcome = Walk(thread, {q(data + "/scan")});
    EXPECT_EQ(outcome.code, "3");
    EXPECT_TRUE(outcome.visited.isEmpty());
}

TEST_F(ScanThreadTest, ProfileTableAndBtrfsRule)
{
    // Given in reverse on purpose: the results hold the built-in paths in their own order, then
    // the profile's paths sorted, then the snapshot folder if the root is on Btrfs.
    profile->ExcludePathList({"/b", "/a"});
    const QStringList builtIn{"/sys", "/dev"};
    EXPECT_EQ(ScanThread::ProfileExclusions(builtIn, *profile, false), (QStringList{"/sys", "/dev", "/a", "/b"}));
    EXPECT_EQ(ScanThread::ProfileExclusions(builtIn, *profile, true),
              (QStringList{"/sys", "/dev", "/a", "/b", "/.snapshots"}));
    // With the system area included, "/dev" and "/.snapshots" drop out of the exclusions even on
    // Btrfs, while "/sys" and the profile's own paths stay.
    profile->CheckSystemAreaEnabled(true);
    EXPECT_EQ(ScanThread::ProfileExclusions(builtIn, *profile, true), (QStringList{"/sys", "/a", "/b"}));
}

// Answers a real scan server does not give on demand.
class ScriptedScanThreadTest : public ::testing::Test {
protected:
    VeltraTesting::TempDir dir;
    VeltraTesting::TestScanServer server{dir / "avsock"};
    std::shared_ptr<VELTRA::ScanProfileSetting> profile = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
};

TEST_F(ScriptedScanThreadTest, AFileWithoutAnswerIsAnErrorAndTheWalkGoesOn)
{
    const std::string first = dir / "first.txt", second = dir / "second.txt";
    std::ofstream(first) << "a";
    std::ofstream(second) << "b";
    // Replies are used up in request order: 0 is the engine question, 1 the profile's creation, 2
    // to 10 the nine options, 11 the first file and 12 the second. An "ERROR" saying that the
    // profile exists does not stop the walk.
    server.script(VeltraTesting::TestScanServer::Answer::Reply, "EngineA");
    server.script(VeltraTesting::TestScanServer::Answer::Reply, "ERROR\nprofile exists");
    for (int i = 0; i < 9; ++i)
        server.script(VeltraTesting::TestScanServer::Answer::Reply, "OK\n");
    // Closing without a reply to the first file must cost only that file; the next request is
    // answered again.
    server.script(VeltraTesting::TestScanServer::Answer::Close);
    server.script(VeltraTesting::TestScanServer::Answer::Reply, "OK");
    ScanThread thread(profile, nullptr, Quick(server.path()));
    const Outcome outcome = Walk(thread, {QString::fromStdString(first), QString::fromStdString(second)});
    EXPECT_EQ(outcome.code, "0");
    // The file without an answer still counts as visited, and the walk as a whole ends with code
    // 0.
    EXPECT_EQ(outcome.visited.size(), 2);
    EXPECT_EQ(outcome.errors, QStringList{QString::fromStdString(first)});
    const auto exchanges = server.exchanges(13);
    // The indexes below reach 11, so a shorter record has to end the test here.
    ASSERT_EQ(exchanges.size(), 13u);
    EXPECT_THAT(exchanges[2].request, HasSubstr("common.Disinfect=0"));
    EXPECT_THAT(exchanges[10].request, HasSubstr("common.Skipable=False"));
    EXPECT_THAT(exchanges[11].request, HasSubstr(first));
}

TEST_F(ScriptedScanThreadTest, AProfileThatCannotBePreparedEndsWithSocketError)
{
    std::ofstream(dir / "a.txt") << "a";
    server.script(VeltraTesting::TestScanServer::Answer::Reply, "EngineA");
    // The engine question is answered and the next request, which prepares the profile, is cut
    // off. This gives code 2, unlike code 3 when no server can be reached at all.
    server.script(VeltraTesting::TestScanServer::Answer::Close);
    ScanThread thread(profile, nullptr, Quick(server.path()));
    const Outcome outcome = Walk(thread, {QString::fromStdString(dir / "a.txt")});
    EXPECT_EQ(outcome.code, "2");
    EXPECT_TRUE(outcome.visited.isEmpty());
}

TEST_F(ScriptedScanThreadTest, OptionsAreNotPressedOnAScanServerThatDoesNotAnswer)
{
    server.script(VeltraTesting::TestScanServer::Answer::Close);
    ScanThread thread(profile, nullptr, Quick(server.path()));
    EXPECT_EQ(thread.SetScanOptions(), "");
    // One exchange instead of nine shows that sending stops at the first option without an answer.
    EXPECT_EQ(server.exchanges(1).size(), 1u);
    // All nine are still what the thread holds for the next walk.
    EXPECT_EQ(thread.ScanOptions().size(), 9);
}

} // namespace
