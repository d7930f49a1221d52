// The on-access report reader: which pieces of a GETREPORT answer become notifications,
// and the thread against a fake daemon: its request, its pace and its stop.
#include "TrayTestSupport.h"

#include "vlavcommon/FastBase64.h"
#include "vlclientui-notifier/SoaReportReader.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using TrayTest::Report;

namespace {

std::string B64(const std::string& text) { return VELTRA::FastBase64::Encode(text); }
// A report that must be shown: it has a positive state and a file name. It is defined ahead of
// ShownText, which is made from it, as globals of one source file are initialised in the order of
// their definition.
const std::string Shown = Report(R"("State":"6","FileName":"/Users/a/eicar.com","VirusName":"EICAR")");

struct Case {
    const char* name;
    std::string answer;
    QStringList expected;
};

class ReportsOfAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(ReportsOfAnswer, KeepsExactlyTheReportsWithAStateAndAFile)
{
    EXPECT_EQ(SoaReportReader::ReportsOf(GetParam().answer), GetParam().expected);
}

const QString ShownText = QString::fromStdString(Shown);
const std::string Second = Report(R"("State":"2","FileName":"/b")");

// An answer is a row of Base64 pieces separated by the byte 0x18, which the Base64 alphabet does
// not contain. The last piece counts without a separator after it, and empty pieces are skipped. A
// piece that cannot be decoded or parsed is dropped alone: the valid one after it is still
// returned. The state must be a number above zero, so "0", "-6", "six" and an empty text all drop
// the report.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ReportsOfAnswer,
    ::testing::Values(
        Case{"TwoEachEnded", B64(Shown) + "\x18" + B64(Second) + "\x18", {ShownText, QString::fromStdString(Second)}},
        Case{"LastNotEnded", B64(Shown) + "\x18" + B64(Second), {ShownText, QString::fromStdString(Second)}},
        Case{"AdjacentSeparators", "\x18\x18" + B64(Shown) + "\x18\x18", {ShownText}},
        Case{"StateZero", B64(Report(R"("State":"0","FileName":"/a")")), {}},
        Case{"StateAbsent", B64(Report(R"("FileName":"/a")")), {}},
        Case{"StateEmpty", B64(Report(R"("State":"","FileName":"/a")")), {}},
        Case{"StateNotANumber", B64(Report(R"("State":"six","FileName":"/a")")), {}},
        Case{"StateNegative", B64(Report(R"("State":"-6","FileName":"/a")")), {}},
        Case{"NoFileName", B64(Report(R"("State":"6")")), {}},
        Case{"EmptyFileName", B64(Report(R"("State":"6","FileName":"")")), {}},
        Case{"NotBase64ThenValid", "%%%\x18" + B64(Shown), {ShownText}},
        Case{"NotASettingsText", B64("not json") + "\x18" + B64(Shown), {ShownText}},
        Case{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// home is declared before daemon because the daemon's socket path is taken from it.
class ReaderThread : public ::testing::Test {
protected:
    TrayTest::HomeRoot home;
    TrayTest::FakeDaemon daemon{home.root("/var/run/veltra/avclient")};
};

TEST_F(ReaderThread, AsksForItsOwnUsersReportsAndEmitsEachInOrder)
{
    daemon.Script({B64(Shown) + "\x18" + B64(Second) + "\x18"});
    SoaReportReader reader(nullptr, daemon.Path(), 10);
    QSignalSpy spy(&reader, &SoaReportReader::signal_ReceiveReport);
    reader.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, 5000));
    EXPECT_EQ(spy.at(0).at(0).toString(), ShownText);
    EXPECT_EQ(spy.at(1).at(0).toString(), QString::fromStdString(Second));
    // Three requests after a single scripted answer show that polling goes on once the reports are
    // delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.Requests().size() >= 3; }, 5000));
    // The user's numeric id follows the command's line, so for id 1000 the request is "GETREPORT",
    // a line break and "1000".
    for (const std::string& request : daemon.Requests())
        EXPECT_EQ(request, "GETREPORT\n" + std::to_string(::getuid()));
}

TEST_F(ReaderThread, AStopWhileAnAnswerIsHandedOnDropsNoneOfItsReports)
{
    daemon.Script({B64(Shown) + "\x18" + B64(Second) + "\x18"});
    SoaReportReader reader(nullptr, daemon.Path(), 10);
    QStringList received;
    // Runs in the reader's thread: the stop comes between the two reports of one answer.
    QObject::connect(
        &reader, &SoaReportReader::signal_ReceiveReport, &reader,
        [&](const QString& report) {
            received << report;
            reader.Stop();
        },
        Qt::DirectConnection);
    reader.start();
    // The list is filled in the reader's thread, so it is read after this wait has seen that
    // thread end.
    ASSERT_TRUE(reader.wait(5000));
    EXPECT_EQ(received, (QStringList{ShownText, QString::fromStdString(Second)}));
    // One request shows that the stop, though it let the current answer finish, took effect before
    // the next poll.
    EXPECT_EQ(daemon.Requests().size(), 1u);
}

TEST_F(ReaderThread, KeepsPollingWhileTheDaemonIsAway)
{
    TrayTest::HomeRoot other;
    // No fake daemon listens under this second root, so the requests find nobody. With a pause of
    // 5 the reader has time for many failed tries before the check.
    SoaReportReader reader(nullptr, other.root("/var/run/veltra/avclient"), 5);
    QSignalSpy spy(&reader, &SoaReportReader::signal_ReceiveReport);
    reader.start();
    QTest::qWait(100);
    EXPECT_TRUE(reader.isRunning());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ReaderThread, AStopDuringThePauseEndsTheThreadWithoutAnotherRequest)
{
    // The pause is far longer than the two seconds allowed below, so the thread can end in time
    // only if Stop cuts the pause short. That no request was recorded also shows that the reader
    // pauses before its first request.
    SoaReportReader reader(nullptr, daemon.Path(), 60000);
    reader.start();
    QTest::qWait(50);
    reader.Stop();
    ASSERT_TRUE(reader.wait(2000));
    EXPECT_TRUE(daemon.Requests().empty());
}

} // namespace
