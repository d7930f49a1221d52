#pragma once
// The real vlavclientd beside the real vlavserver (both stand-in engines) under one
// temporary root that other users can reach: reports are stored and jobs looked at every
// second, and the daemon's log is shown when a test fails.
#include "WordsTestSupport.h"

#include "vlavscantest/ScanServerTest.h"

#include <fstream>
#include <iostream>

#include <sys/stat.h>

namespace Words {

class DaemonWithScanServer : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        DaemonTest::WriteLoggingConfig(root);
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app)
            << "ReportIntervalSeconds = 1\nScanPackIntervalSeconds = 1\n" << settings();
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra", "/usr", "/usr/local", "/usr/local/share"})
            ::chmod(root(dir).c_str(), 0755);
        ::chmod(data.c_str(), 0755);
        started = Now();
        ASSERT_TRUE(daemon.Start());
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "daemon log:\n" << DaemonTest::ReadLog(root) << std::endl;
    }

    // Further lines of the daemon's configuration file.
    virtual std::string settings() const { return {}; }

    std::string rows(const std::string& sql) const { return Rows(root("/usr/local/share/ScanReport.db"), sql); }
    // Waits until the query shows rows (the daemon creates its tables with the first
    // reports it stores) and returns them.
    std::string awaitRows(const std::string& sql, std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        std::string shown;
        Eventually([&] { return !(shown = rows(sql)).empty() && shown.rfind("error:", 0) != 0; }, limit);
        return shown;
    }

    DaemonTest::Daemon daemon{root};
    long long started = 0;
};

} // namespace Words
