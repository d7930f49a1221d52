#pragma once
// One run of the report module's storage: empties the report queue, stores the reports of
// type 1 as rows of the report database in one transaction, appends every report to the
// report pages on a managed machine, and keeps the on-access summary row up to date.
//
// Nothing accepted is lost while the daemon runs: a batch whose write fails (a locked or
// read-only database, a full disk) stays pending and is written whole by a later run, and
// a report a page could not take waits in order for the next run. Each is appended to the
// pages exactly once, however often its database write is tried. Both backlogs are
// bounded: past the bound the oldest go, with a log line. Runs are serialised.
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientdb/ReportRingBuffer.h"
#include "vlavclientdb/ScanReport.h"
#include "vlavclientdb/SqliteReportReader.h"
#include "vlavclientdb/SqliteReportWriter.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class ReportStorageCycle {
public:
    // Most reports held back for a later database write, and for the pages.
    static constexpr std::size_t MaxPendingReports = 100000;

    // The writer and reader default to the process-wide ones (created when first needed);
    // `managed` defaults to whether the management agent is installed.
    ReportStorageCycle(VELTRA::ReportRingBuffer& pages, VELTRA::SqliteReportWriter* writer = nullptr,
                       VELTRA::SqliteReportReader* reader = nullptr, std::function<bool()> managed = {},
                       std::size_t maxPending = MaxPendingReports);

    // One run; false when the database check or write failed (the reports stay pending).
    bool run(ReportQueue_t& queue);
    // Opens the database and creates its tables, so that readers find them before the
    // first report; a failure (logged by the writer) is tried again at the next run.
    bool prepareDatabase();

    // The database row of a report, dated now (the time of storing).
    static VELTRA::SqliteReport::ScanReport RecordOf(VELTRA::ISettings& report, Poco::Logger& logger);

    // The database the cycle writes.
    VELTRA::SqliteReportWriter& database() { return writer(); }

    std::size_t pendingRows() const;
    std::size_t pendingPages() const;

private:
    struct Pending {
        VELTRA::SqliteReport::ScanReport record;
        bool onAccess;
    };
    VELTRA::SqliteReportWriter& writer();
    VELTRA::SqliteReportReader& reader();
    // Appends the waiting reports to the pages in order, up to the first that fails.
    void flushPages();
    template <typename T>
    void bound(std::deque<T>& backlog, const char* what);

    VELTRA::ReportRingBuffer& m_pages;
    VELTRA::SqliteReportWriter* m_writer;
    VELTRA::SqliteReportReader* m_reader;
    std::function<bool()> m_managed;
    const std::size_t m_maxPending;
    std::deque<Pending> m_rows;
    std::deque<std::shared_ptr<VELTRA::ISettings>> m_pageBacklog;
    bool m_summaryDue = false;
    bool m_prepared = false;
    mutable std::mutex m_mutex;
    Poco::Logger& m_logger;
};
