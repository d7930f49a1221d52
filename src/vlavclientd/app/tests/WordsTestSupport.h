#pragma once
// What the end-to-end tests of the daemon's command words share: requests as root or as
// another user, replies shown in a comparable form, job texts written and expected, the
// report database read back, and a table of steps run against the real daemon.
#include "vlavclientdtest/DaemonTestSupport.h"

#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace Words {

inline constexpr uid_t Root = 0;
inline constexpr uid_t Nobody = 65534;

const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
const std::string D = "==VELTRA=DUPLICATEDSETTING=VELTRA==";

using Keys = std::map<std::string, std::string>;

// One settings object's text: members in byte order, a stamp "S" when `stamped` (the
// form in which Shown prints the daemon's stamps).
inline std::string Part(Keys keys, bool stamped)
{
    if (stamped && !keys.empty())
        keys["MAPSETTINGSUPDATETIMESTAMP"] = "S";
    std::string text = "{";
    for (const auto& [key, value] : keys)
        text += (text.size() > 1 ? ",\"" : "\"") + key + "\":\"" + value + "\"";
    return text + "}";
}

// A job text as the front ends send it (job keys, scan-profile keys, status keys).
inline std::string Job(const Keys& job, const Keys& profile = {}, const Keys& status = {})
{
    return Part(job, false) + C + Part(profile, false) + C + Part(status, false);
}

// The same job as the daemon keeps it (and Shown prints it).
inline std::string Stored(const Keys& job, const Keys& profile = {}, const Keys& status = {})
{
    return Part(job, true) + C + Part(profile, true) + C + Part(status, true);
}

// Bounded wait for what the daemon does on its own threads.
inline bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline long long Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A settings text with its change stamps shown as "S" (each must lie in [from, now]) and
// its UTC dates ("...Z") as "D".
inline std::string Masked(const std::string& text, long long from)
{
    static const std::regex date("\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"");
    return std::regex_replace(DaemonTest::MaskStamps(text, from, Now()), date, "\"D\"");
}

// A reply as the tests compare it: "no reply"; a list of Base64 records each ended by
// 0x18 as the masked texts, one per line; any other reply as it came.
inline std::string Shown(const std::optional<std::string>& reply, long long from)
{
    if (!reply)
        return "no reply";
    if (reply->empty() || reply->back() != '\x18')
        return *reply;
    std::string shown;
    for (std::size_t start = 0; start < reply->size();) {
        const std::size_t end = reply->find('\x18', start);
        const std::string record = reply->substr(start, end - start);
        const std::string text = VELTRA::FastBase64::Decode(record);
        if (VELTRA::FastBase64::Encode(text) != record)
            return "not in Base64 form: " + record;
        shown += Masked(text, from) + "\n";
        start = end + 1;
    }
    return shown;
}

// The rows of a query, values joined by ", ", rows each ended by a line feed.
inline std::string Rows(const std::string& database, const std::string& sql)
{
    const auto result = VeltraTesting::SqlQuery(database, sql);
    if (!result.ok)
        return "error: " + result.error;
    std::string shown;
    for (const auto& row : result.rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            shown += (i ? ", " : "") + row[i].value_or("NULL");
        shown += "\n";
    }
    return shown;
}

// One step of a table: a request sent as `uid` and the reply it must get, or a probe of
// what the daemon stored: "sql <query>" (its rows), "file <path>" ("present"/"absent"),
// "log <text>" ("logged"/"not logged"). Probes are looked at until they show what is
// expected, within a bound: the daemon stores reports and runs file actions on its own
// threads.
struct Step {
    uid_t uid;
    std::string request;
    std::string expected;
};

class WordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        // Reports are stored every second, so that the tests wait little.
        root.writeFile("/etc/veltra/avclient.properties",
                       root.readFile("/etc/veltra/avclient.properties") + "ReportIntervalSeconds = 1\n" + settings());
        // Other users reach the socket, the database and the data below the private root.
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra", "/usr", "/usr/local", "/usr/local/share"})
            ::chmod(root(dir).c_str(), 0755);
        std::filesystem::create_directories(data);
        ::chmod(data.c_str(), 0755);
        prepare();
        started = Now();
        ASSERT_TRUE(daemon.Start());
    }
    void TearDown() override
    {
        // What the daemon did is what a failure needs explained.
        if (HasFailure())
            std::cout << "daemon log:\n" << DaemonTest::ReadLog(root) << std::endl;
    }
    // Further lines of the daemon's configuration file.
    virtual std::string settings() const { return {}; }
    // Called before the daemon starts.
    virtual void prepare() {}

    std::optional<std::string> Send(uid_t uid, const std::string& request)
    {
        return uid == Root ? DaemonTest::Request(daemon.SocketPath(), request)
                           : DaemonTest::RequestAs(daemon.SocketPath(), request, uid);
    }

    std::string Probe(const std::string& probe)
    {
        if (probe.rfind("sql ", 0) == 0)
            return Rows(database, probe.substr(4));
        if (probe.rfind("file ", 0) == 0)
            return std::filesystem::exists(std::filesystem::symlink_status(probe.substr(5))) ? "present" : "absent";
        if (probe.rfind("log ", 0) == 0)
            return DaemonTest::ReadLog(root).find(probe.substr(4)) != std::string::npos ? "logged" : "not logged";
        return "unknown probe";
    }

    void Run(const std::vector<Step>& steps)
    {
        for (const auto& step : steps) {
            const bool probe = step.request.rfind("sql ", 0) == 0 || step.request.rfind("file ", 0) == 0 ||
                               step.request.rfind("log ", 0) == 0;
            if (probe) {
                std::string shown;
                Eventually([&] { return (shown = Probe(step.request)) == step.expected; });
                EXPECT_EQ(shown, step.expected) << step.request;
            } else {
                EXPECT_EQ(Shown(Send(step.uid, step.request), started), step.expected)
                    << "as " << step.uid << ": " << step.request;
            }
        }
    }

    VeltraTesting::TempRoot root;
    DaemonTest::Daemon daemon{root};
    std::string data = root("/data");
    std::string database = root("/usr/local/share/ScanReport.db");
    long long started = 0;
};

} // namespace Words
