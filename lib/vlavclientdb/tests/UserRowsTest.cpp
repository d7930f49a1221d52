// A user's rows in the report database, found through the owners of their ids: what they
// take, and his oldest deleted past his bound, in both tables, without a row of another.
#include "ReportRecords.h"

#include "vlavclientdb/SqliteReportWriter.h"

#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using VELTRA::SqliteReportWriter;
using VELTRA::SqliteReportIndex::ScanReportIndex;
using VeltraTesting::SqlQuery;

namespace {

class UserRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writer.InitTableCheck());
        for (const auto& [id, uid] : std::vector<std::pair<std::string, int64_t>>{
                 {"SOD-mine", 1000}, {"SOA-mine", 1000}, {"SOD-other", 1001}, {"SOD-root", 0}})
            ASSERT_TRUE(writer.SetOwner(id, uid));
    }
    // Stores a report and sets when it was stored.
    int64_t report(const std::string& id, const std::string& file, const std::string& at)
    {
        const auto row = DetectionRow(id, file);
        EXPECT_TRUE(writer.Store(row));
        EXPECT_TRUE(SqlQuery(db, "UPDATE ScanReport SET TimeStamp = '" + at + "' WHERE FileName = '" + file + "'",
                             true)
                        .ok);
        return SqliteReportWriter::RowBytes(row);
    }
    int64_t index(const std::string& id, const std::string& scope, const std::string& at)
    {
        ScanReportIndex row;
        row.ProfileID = id;
        row.StartDate = "2024-05-01T13:02:03Z";
        row.Scope = scope;
        EXPECT_TRUE(writer.Store(row));
        EXPECT_TRUE(
            SqlQuery(db, "UPDATE ScanReportGroup SET TimeStamp = '" + at + "' WHERE ProfileID = '" + id + "'", true)
                .ok);
        return SqliteReportWriter::RowBytes(row);
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& row : SqlQuery(db, "SELECT FileName FROM ScanReport ORDER BY ID").rows)
            names.push_back(row.at(0).value_or("NULL"));
        for (const auto& row : SqlQuery(db, "SELECT ProfileID FROM ScanReportGroup ORDER BY ProfileID").rows)
            names.push_back("index " + row.at(0).value_or("NULL"));
        return names;
    }

    VeltraTesting::TempDir dir;
    const std::string db = dir / "ScanReport.db";
    SqliteReportWriter writer{db};
};

TEST_F(UserRowsTest, HisOldestRowsOfBothTablesGoAndNoRowOfAnotherId)
{
    int64_t mine = 0;
    // Root's on-access history, root's scan and another user's scan, older than all of his.
    report("SOA-1c2d", "/root/soa", "2020-01-01 00:00:00");
    report("SOD-root", "/root/sod", "2020-01-01 00:00:00");
    report("SOD-other", "/other/1", "2020-01-01 00:00:00");
    index("SOD-other", "/other", "2020-01-01 00:00:00");
    // His: an outcome in the on-access history, his scan's index row, then its reports.
    mine += report("SOA-mine", "/mine/outcome", "2021-01-01 00:00:00");
    mine += index("SOD-mine", std::string(300, 's'), "2021-01-02 00:00:00");
    int64_t newest = 0;
    for (int i = 0; i < 6; ++i) {
        const int64_t bytes = report("SOD-mine", "/mine/" + std::to_string(i), "2021-01-03 00:00:00");
        mine += bytes;
        if (i >= 3)
            newest += bytes;
    }
    // Within the bound nothing goes; what his rows take is counted as each was charged.
    SqliteReportWriter::UserRows rows;
    ASSERT_TRUE(writer.TrimUserRows(1000, mine, 0, rows));
    EXPECT_EQ(rows.bytes, mine);
    EXPECT_EQ(rows.deleted, 0);
    // Past it, his oldest go until what is kept fits: the three newest of his reports.
    ASSERT_TRUE(writer.TrimUserRows(1000, mine - 1, newest, rows));
    EXPECT_EQ(rows.bytes, newest);
    EXPECT_EQ(rows.deleted, 5);
    EXPECT_EQ(files(), (std::vector<std::string>{"/root/soa", "/root/sod", "/other/1", "/mine/3", "/mine/4", "/mine/5",
                                                 "index SOD-other"}));
    // A user without rows, and one whose ids have none.
    ASSERT_TRUE(writer.TrimUserRows(1002, 0, 0, rows));
    EXPECT_EQ(rows.bytes, 0);
    EXPECT_EQ(rows.deleted, 0);
    // Root's rows are not a user's: nothing of root's is ever counted (uid 0 owns only the
    // ids recorded for his deleted jobs, which are not trimmed by the daemon).
    ASSERT_TRUE(writer.TrimUserRows(1001, 0, 0, rows));
    EXPECT_EQ(rows.deleted, 2);
    EXPECT_EQ(files(), (std::vector<std::string>{"/root/soa", "/root/sod", "/mine/3", "/mine/4", "/mine/5"}));
}

TEST_F(UserRowsTest, ADatabaseThatIsNotOpenDeletesNothing)
{
    SqliteReportWriter closed(dir / "missing/ScanReport.db");
    SqliteReportWriter::UserRows rows;
    EXPECT_FALSE(closed.TrimUserRows(1000, 0, 0, rows));
}

} // namespace
