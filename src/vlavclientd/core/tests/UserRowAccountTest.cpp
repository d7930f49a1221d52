// A user's account of the rows he adds: allowances of rows and bytes that hold a minute's
// worth and refill at their rate, refusals logged once a minute, his stored rows kept to
// their bound, and the ids his file actions' outcomes are stored under.
#include "vlavclientd/UserRowAccount.h"

#include "testing/LogCapture.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class UserRowAccountTest : public ::testing::Test {
protected:
    // How many rows of `bytes` bytes each the user gets in, one request each.
    int admitted(uid_t uid, int tries, long long bytes = 100)
    {
        int taken = 0;
        for (int i = 0; i < tries; ++i) {
            if (!account.Admit(uid, limits))
                continue;
            account.Charge(uid, 1, bytes, limits);
            ++taken;
        }
        return taken;
    }

    UserRowAccount::Clock::time_point now{};
    UserRowAccount account{[this] { return now; }};
    UserRowAccount::Limits limits{60, 6000, 1000000};
};

TEST_F(UserRowAccountTest, RowsAndBytesEachComeAtTheirRateAfterAMinutesWorth)
{
    EXPECT_EQ(admitted(1000, 100), 60);
    // A row a second.
    now += 1s;
    EXPECT_EQ(admitted(1000, 10), 1);
    now += 1h;
    EXPECT_EQ(admitted(1000, 100), 60);
    // 6000 bytes a minute: 2000-byte rows come three at once; then one comes whenever a
    // byte is left, and may take his bytes below nothing, which the refill makes up first.
    EXPECT_EQ(admitted(1001, 10, 2000), 3);
    now += 10s;
    EXPECT_EQ(admitted(1001, 10, 2000), 1);
    now += 10s;
    EXPECT_EQ(admitted(1001, 10, 2000), 0);
    now += 1s;
    EXPECT_EQ(admitted(1001, 10, 2000), 1);
    // 1900 bytes below nothing: 19 s to make up.
    now += 18s;
    EXPECT_EQ(admitted(1001, 10, 100), 0);
    now += 2s;
    EXPECT_EQ(admitted(1001, 10, 100), 1);
}

TEST_F(UserRowAccountTest, EachUserHasHisOwnAndNothingAllowedMeansNothing)
{
    EXPECT_EQ(admitted(1000, 100), 60);
    EXPECT_EQ(admitted(1002, 100), 60);
    const UserRowAccount::Limits none{0, 6000, 1000000};
    EXPECT_FALSE(account.Admit(1003, none));
    const UserRowAccount::Limits noBytes{60, 0, 1000000};
    EXPECT_FALSE(account.Admit(1004, noBytes));
    // A clock that goes back gives nothing.
    now -= 1h;
    EXPECT_EQ(admitted(1000, 10), 0);
}

TEST_F(UserRowAccountTest, RefusalsAreLoggedOnceAMinuteWithTheNumberRefusedMeanwhile)
{
    VeltraTesting::LogCapture log("AccountTest");
    Poco::Logger& logger = Poco::Logger::get("AccountTest");
    for (int i = 0; i < 5; ++i)
        account.Refused(1000, "REPORT", limits, logger);
    account.Refused(1001, "JOBTASK", limits, logger);
    now += 59s;
    account.Refused(1000, "REPORT", limits, logger);
    now += 1s;
    account.Refused(1000, "JOBSTART", limits, logger);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "REPORT of user 1000 refused: he added more than the 60 report rows or 6000 bytes a "
                               "minute allowed (0 more refused since the last such line)",
                               "JOBTASK of user 1001 refused: he added more than the 60 report rows or 6000 bytes "
                               "a minute allowed (0 more refused since the last such line)",
                               "JOBSTART of user 1000 refused: he added more than the 60 report rows or 6000 bytes "
                               "a minute allowed (5 more refused since the last such line)",
                           }));
}

class StoredRowsTest : public UserRowAccountTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writer.InitTableCheck());
        ASSERT_TRUE(writer.SetOwner("SOD-mine", 1000));
    }
    void store(const std::string& id, int rows)
    {
        std::vector<VELTRA::SqliteReport::ScanReport> batch;
        for (int i = 0; i < rows; ++i) {
            VELTRA::SqliteReport::ScanReport r;
            r.ProfileID = id;
            r.Type = 1;
            r.FileName = "/f/" + std::to_string(stored++);
            batch.push_back(r);
            account.Charge(id == "SOD-mine" ? 1000 : 1001, 1, VELTRA::SqliteReportWriter::RowBytes(r), limits);
        }
        ASSERT_TRUE(writer.StoreList(batch));
    }
    long long rowsOf(const std::string& id) const
    {
        return std::stoll(VeltraTesting::SqlValueOf(db, "SELECT count(*) FROM ScanReport WHERE ProfileID = '" + id +
                                                            "'"));
    }

    VeltraTesting::TempDir dir;
    const std::string db = dir / "ScanReport.db";
    VELTRA::SqliteReportWriter writer{db};
    int stored = 0;
};

TEST_F(StoredRowsTest, PastHisBoundAUsersOldestGoOnceAndTheLineComesOnceAMinute)
{
    VeltraTesting::LogCapture log("AccountTest");
    Poco::Logger& logger = Poco::Logger::get("AccountTest");
    // Each row takes 128 bytes and those of its id and file name, 140 or 141.
    limits.storedBytes = 2000;
    store("SOD-mine", 40);
    store("SOD-root", 40);
    account.KeepStoredBounds(writer, limits, logger);
    // At most fifteen sixteenths of his bound are left: 13 rows.
    EXPECT_EQ(rowsOf("SOD-mine"), 13);
    EXPECT_EQ(rowsOf("SOD-root"), 40);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "27 oldest report rows of user 1000 deleted: his rows took more than the 2000 bytes "
                              "allowed; 1833 bytes of his are left");
    // Nothing new: nothing is counted again. Past the bound again within the minute: his
    // oldest go, without a line.
    account.KeepStoredBounds(writer, limits, logger);
    store("SOD-mine", 10);
    account.KeepStoredBounds(writer, limits, logger);
    EXPECT_EQ(rowsOf("SOD-mine"), 13);
    EXPECT_EQ(log.texts().size(), 1u);
    now += 1min;
    store("SOD-mine", 10);
    account.KeepStoredBounds(writer, limits, logger);
    EXPECT_EQ(log.texts().size(), 2u);
}

TEST_F(StoredRowsTest, AUsersOutcomesGoUnderIdsOfHisOwn)
{
    const std::string onAccess = account.OutcomeId(1000, true, writer);
    const std::string other = account.OutcomeId(1000, false, writer);
    EXPECT_EQ(onAccess.rfind("SOA-", 0), 0u) << onAccess;
    EXPECT_EQ(other.size(), 36u) << other;
    EXPECT_EQ(account.OutcomeId(1000, true, writer), onAccess);
    EXPECT_EQ(account.OutcomeId(1000, false, writer), other);
    EXPECT_NE(account.OutcomeId(1001, true, writer), onAccess);
    EXPECT_EQ(writer.Owner(onAccess), 1000);
    EXPECT_EQ(writer.Owner(other), 1000);
}

} // namespace
