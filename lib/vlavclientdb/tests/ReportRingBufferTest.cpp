// The report pages: names, sizes, records, and the reader's rules, on a clock the test sets.
#include "vlavclientdb/ReportRingBuffer.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <regex>

#include <Poco/DateTime.h>
#include <Poco/Exception.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using VELTRA::ReportRingBuffer;

namespace {

// Leaves ExtendedData unset when it is empty, so that most tests work with the smallest record.
std::shared_ptr<VELTRA::ISettings> NewReport(const std::string& file, const std::string& extended = "")
{
    auto report = std::make_shared<VELTRA::MapSetting>(VELTRA::ReportKeys);
    report->setString("FileName", file);
    report->setInt32("ReportType", 1);
    if (!extended.empty())
        report->setString("ExtendedData", extended);
    return report;
}

// Gives each test a temporary folder of its own and a clock it can move or break. The clock lambda
// captures the fixture and reads `now` at each call, so a change of day also reaches a buffer that
// was created earlier.
class PagesTest : public ::testing::Test {
protected:
    ReportRingBuffer pages(uint32_t limit = 20000)
    {
        return ReportRingBuffer(dir.path() + "/", "report-", limit, [this] {
            if (clockBroken)
                throw Poco::SystemException("clock");
            return now;
        });
    }
    void setDay(int year, int month, int day, int hour = 12)
    {
        now = Poco::DateTime(year, month, day, hour, 0, 0).timestamp();
    }
    // Sorted because directory iteration has no defined order. With the day and the padded number
    // in the name, this is also the order of age for the pages used here.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }
    // A file that does not exist reads as an empty string, so a check that the content is not
    // empty also proves that the page is there.
    std::string content(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // Empties the queue, and with that also shows the order in which the records were queued.
    std::vector<std::string> drain(ReportRingBuffer::Queue& queue)
    {
        std::vector<std::string> files;
        std::shared_ptr<VELTRA::ISettings> report;
        while (queue.try_pop(report))
            files.push_back(report->getString("FileName", "?"));
        return files;
    }

    VeltraTesting::TempDir dir;
    Poco::Timestamp now;
    bool clockBroken = false;
};

TEST_F(PagesTest, TheFirstReportOfADayStartsItsFirstPageWithOneRecord)
{
    setDay(2024, 5, 1);
    auto p = pages();
    auto report = NewReport("/a");
    ASSERT_TRUE(p.save(report));
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240501-0001.lst"}));
    // A record is the Base64 of the report's text, closed by the byte 0x18.
    EXPECT_EQ(content("report-20240501-0001.lst"), VELTRA::FastBase64::Encode(report->toString()) + '\x18');
}

TEST_F(PagesTest, AFullPageTakesNoFurtherRecordAndTheNumberGrowsPastFourDigitsInOrder)
{
    setDay(2024, 5, 1);
    // Exactly as long as the limit of 20000, so the page counts as full and the record has to go
    // to number 0010.
    write("report-20240501-0009.lst", std::string(20000, 'x'));
    auto p = pages();
    ASSERT_TRUE(p.save(NewReport("/a")));
    EXPECT_EQ(content("report-20240501-0009.lst").size(), 20000u);
    EXPECT_FALSE(content("report-20240501-0010.lst").empty());

    // One byte short of the limit still takes a record, which may carry it past the limit.
    write("report-20240501-0011.lst", std::string(19999, 'x'));
    ASSERT_TRUE(p.save(NewReport("/b")));
    EXPECT_GT(content("report-20240501-0011.lst").size(), 20000u);
    EXPECT_FALSE(std::filesystem::exists(dir / "report-20240501-0012.lst"));
}

TEST_F(PagesTest, LongRecordsSpanLinesAndReadBackUnchanged)
{
    setDay(2024, 5, 1);
    auto p = pages();
    // 300 characters need at least 400 in Base64, enough for the encoder to break the line. The
    // breaks must not disturb reading the record back.
    auto report = NewReport("/long", std::string(300, 'e'));
    ASSERT_TRUE(p.save(report));
    EXPECT_NE(content("report-20240501-0001.lst").find("\r\n"), std::string::npos);
    // The reader finds the only page of today, starts the next one and queues the record.
    ReportRingBuffer::Queue queue;
    // After this call page 0001 is the one being read and 0002 the one being written. delete_page
    // further down then has to remove 0001 and leave the record saved in between.
    ASSERT_TRUE(p.load_page(queue));
    std::shared_ptr<VELTRA::ISettings> read;
    ASSERT_TRUE(queue.try_pop(read));
    // The change stamp is the clock's second at each side and may differ by one; the record is the rest.
    const auto withoutStamp = [](const std::string& text) {
        return std::regex_replace(text, std::regex("\"MAPSETTINGSUPDATETIMESTAMP\":\"[0-9]+\""), "");
    };
    EXPECT_EQ(withoutStamp(read->toString()), withoutStamp(report->toString()));
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240501-0001.lst", "report-20240501-0002.lst"}));
    // The writer's next append goes to the new page, never to the one being uploaded.
    ASSERT_TRUE(p.save(NewReport("/next")));
    EXPECT_FALSE(content("report-20240501-0002.lst").empty());
    ASSERT_TRUE(p.delete_page());
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240501-0002.lst"}));
}

TEST_F(PagesTest, MidnightStartsTheNewDaysFirstPageAndLeavesYesterdayAlone)
{
    setDay(2024, 5, 1, 23);
    auto p = pages();
    ASSERT_TRUE(p.save(NewReport("/a")));
    ASSERT_TRUE(p.save(NewReport("/b")));
    const std::string yesterday = content("report-20240501-0001.lst");
    // The same buffer is used on both sides of midnight, so it has to look at the clock for each
    // save and not only when it is created.
    setDay(2024, 5, 2, 0);
    ASSERT_TRUE(p.save(NewReport("/c")));
    EXPECT_EQ(content("report-20240501-0001.lst"), yesterday);
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240501-0001.lst", "report-20240502-0001.lst"}));

    // Several pages: the oldest is read, nothing new is started, the page stays.
    ReportRingBuffer::Queue queue;
    ASSERT_TRUE(p.load_page(queue));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(PagesTest, TheReadersRulesForEmptyAndSinglePages)
{
    setDay(2024, 5, 1);
    auto p = pages();
    ReportRingBuffer::Queue queue;
    // Having nothing to read or delete is a success for these two calls, while load reports it as
    // -1.
    EXPECT_TRUE(p.load_page(queue));  // no page at all
    EXPECT_TRUE(p.delete_page());
    EXPECT_EQ(p.load(queue, 5), -1);

    write("report-20240501-0001.lst", "");
    VeltraTesting::LogCapture log("Report.ReportRingBuffer");
    EXPECT_TRUE(p.load_page(queue));  // a single empty page of today: nothing, it stays
    EXPECT_TRUE(log.contains("ReportRingBuffer::load_page empty log file FOUND"));
    // Returns true although the page stays: the only page of today is the one the writer appends
    // to.
    EXPECT_TRUE(p.delete_page());
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240501-0001.lst"}));
    EXPECT_EQ(p.load(queue, 5), -1);

    // With two pages the older goes, even when it is empty.
    write("report-20240501-0002.lst", "");
    EXPECT_TRUE(p.delete_page());
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240501-0002.lst"}));

    // A single empty page of an earlier day: a page of today is started, the empty one removed.
    std::filesystem::remove(dir / "report-20240501-0002.lst");
    write("report-20240430-0003.lst", "");
    // False, because the old page held no records; the folder has changed all the same, as the
    // next check shows.
    EXPECT_FALSE(p.load_page(queue));
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240501-0001.lst"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST_F(PagesTest, ACutRecordIsStillReadAndBadRecordsAreSkipped)
{
    setDay(2024, 5, 1);
    const std::string a = VELTRA::FastBase64::Encode(NewReport("/a")->toString());
    const std::string b = VELTRA::FastBase64::Encode(NewReport("/b")->toString());
    // In order: a good record, an empty one, one that is not Base64, and a good one whose closing
    // byte is missing. Only the first and the last may reach the queue.
    write("report-20240430-0001.lst", a + '\x18' + '\x18' + "!!not base64!!" + '\x18' + b);
    // A second, newer page makes the one of the day before the oldest, so load_page reads that
    // without starting another.
    write("report-20240501-0001.lst", "");
    auto p = pages();
    ReportRingBuffer::Queue queue;
    ASSERT_TRUE(p.load_page(queue));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(PagesTest, LoadReadsAndDeletesUpToItsAllowance)
{
    setDay(2024, 5, 3);
    for (const char* day : {"20240501", "20240502"}) {
        write(std::string("report-") + day + "-0001.lst",
              VELTRA::FastBase64::Encode(NewReport(std::string("/") + day)->toString()) + '\x18');
    }
    auto p = pages();
    ReportRingBuffer::Queue queue;
    // The result is the number of pages still waiting: 2 when none may be read, 1 after one page,
    // and 0 when the allowance of 5 exceeds what is there.
    EXPECT_EQ(p.load(queue, 0), 2);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(p.load(queue, 1), 1);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"/20240501"}));
    EXPECT_EQ(p.load(queue, 5), 0);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"/20240502"}));
    // The single page was older than today: a page of today took its place.
    EXPECT_EQ(names(), (std::vector<std::string>{"report-20240503-0001.lst"}));
}

TEST_F(PagesTest, PageNames)
{
    setDay(2024, 5, 1);
    auto p = pages();
    struct Case {
        const char* current;
        const char* next;
    };
    // A readable name keeps its day and counts on, even if the day is past, and 9999 grows to five
    // digits. A name without a usable number falls back to the first page of today.
    const Case cases[] = {{"", "report-20240501-0001.lst"},
                          {"report-20240430-0007.lst", "report-20240430-0008.lst"},
                          {"report-20240501-9999.lst", "report-20240501-10000.lst"},
                          {"report-20240501-xx.lst", "report-20240501-0001.lst"},
                          {"report.lst", "report-20240501-0001.lst"}};
    for (const auto& c : cases)
        EXPECT_EQ(p.create_next_file_in_path(c.current), c.next) << c.current;
    std::vector<std::string> found{"kept"};
    // The calls above also create the pages they name. This prefix fits numbers 0001 and 10000 of
    // 1 May but not the page of 30 April, which makes 2. The entry already in the list is kept and
    // not counted.
    EXPECT_EQ(p.search_file_in_path("report-2024050", found), 2u);
    EXPECT_EQ(found.front(), "kept");
    ReportRingBuffer missing("/nonexistent-folder-of-a-test/", "report-", 20000);
    std::vector<std::string> none;
    EXPECT_EQ(missing.search_file_in_path("report-", none), 0u);
}

TEST_F(PagesTest, WithoutAClockOrAFolderNothingIsWritten)
{
    setDay(2024, 5, 1);
    // A page name needs the date, so without a clock the save must fail before any file appears.
    clockBroken = true;
    auto p = pages();
    VeltraTesting::LogCapture log("Report.ReportRingBuffer");
    EXPECT_FALSE(p.save(NewReport("/a")));
    EXPECT_TRUE(log.containsPart("can not get time of the day. "));
    EXPECT_TRUE(names().empty());
    clockBroken = false;
    // The clock works again here, so it is the null report itself that is refused.
    EXPECT_FALSE(p.save(nullptr));
    // The folder is not created on demand; the save fails instead.
    ReportRingBuffer missing(dir / "missing/", "report-", 20000);
    EXPECT_FALSE(missing.save(NewReport("/a")));
}

} // namespace
