// MessageWorker::parse_reports: a report list (as "GETREPORT" answers it) into one
// signal per valid detection report. Needs no daemon.
#include "qtcommon/MessageWorker.h"

#include "testing/TempRoot.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using VELTRA::FastBase64;

namespace {

// Makes one list entry: the JSON text in base64, which parse_reports has to decode before it can
// judge the fields.
std::string Report(const std::string& json) { return FastBase64::Encode(json); }

TEST(ParseReports, OneSignalPerValidReport)
{
    VeltraTesting::TempDir folder;
    MessageWorker::Options options;
    // Nothing listens at this path in the fresh folder, and with interval 0 no timer runs, so the
    // signals counted come from the direct calls below.
    options.socketPath = folder / "no-daemon";
    options.refreshIntervalMs = 0;
    MessageWorker worker(std::make_shared<VELTRA::ConfigSetting>(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, options);
    QSignalSpy reports(&worker, &MessageWorker::signal_receiveReport);
    const std::string valid = "{\"FileName\":\"/home/ann/eicar.com\",\"State\":\"2\",\"VirusName\":\"EICAR\"}";
    // The byte 0x18 separates entries, and the doubled one leaves an empty entry that must give no
    // signal. Of the six texts, the first and the last count; the others have State 0, lack
    // VirusName, lack FileName or are not base64.
    const std::string text = "\x18" + Report(valid) + "\x18\x18" +
                             Report("{\"FileName\":\"/a\",\"State\":\"0\",\"VirusName\":\"V\"}") + "\x18" +
                             Report("{\"FileName\":\"/a\",\"State\":\"6\"}") + "\x18" +
                             Report("{\"State\":\"6\",\"VirusName\":\"V\"}") + "\x18" + "%%%not base64" + "\x18" +
                             Report("{\"FileName\":\"/b\",\"State\":\"6\",\"VirusName\":\"W\"}") + "\x18";
    worker.parse_reports(text);
    ASSERT_EQ(reports.count(), 2);
    const std::string first = reports.at(0).at(0).toString().toStdString();
    EXPECT_NE(first.find("\"FileName\":\"/home/ann/eicar.com\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"VirusName\":\"EICAR\""), std::string::npos);
    // The second signal is the entry after the undecodable one: a bad entry is skipped and does
    // not end the parse.
    EXPECT_NE(reports.at(1).at(0).toString().toStdString().find("\"VirusName\":\"W\""), std::string::npos);
    worker.parse_reports("");
    EXPECT_EQ(reports.count(), 2);
}

} // namespace
