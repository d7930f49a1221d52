/*
 * Moves reports from the in-memory queue to the database and, on a managed client, also to the
 * report pages. run() first empties the queue into two backlogs, m_rows and m_pageBacklog, so that
 * a failure of one store neither loses nor repeats what the other has taken. Whatever cannot be
 * written stays for the next run, up to m_maxPending entries in each backlog. One mutex guards the
 * backlogs and flags, so runs from different threads follow one another.
 */
#include "vlavclientd/ReportStorageCycle.h"

#include "vlavclientdb/ReportDatabase.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/ProgramInfo.h"

#include <Poco/Format.h>

#include <vector>

using namespace VELTRA;

namespace {
const std::string& Key(ReportKeysEnum key) { return ReportKeys.at(key); }
} // namespace

ReportStorageCycle::ReportStorageCycle(ReportRingBuffer& pages, SqliteReportWriter* writer, SqliteReportReader* reader,
                                       std::function<bool()> managed, std::size_t maxPending)
    : m_pages(pages),
      m_writer(writer),
      m_reader(reader),
      m_managed(managed ? std::move(managed) : std::function<bool()>([] {
          return Veltra::ProgramInfo::IsBusinessClient();
      })),
      m_maxPending(maxPending),
      m_logger(Poco::Logger::get("AVClient.ReportModule"))
{
}

// The shared instance is asked for at the time of use, so building the cycle does not touch it.
SqliteReportWriter& ReportStorageCycle::writer() { return m_writer ? *m_writer : SqliteReportWriter::instance(); }

SqliteReportReader& ReportStorageCycle::reader() { return m_reader ? *m_reader : SqliteReportReader::instance(); }

std::size_t ReportStorageCycle::pendingRows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rows.size();
}

std::size_t ReportStorageCycle::pendingPages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pageBacklog.size();
}

SqliteReport::ScanReport ReportStorageCycle::RecordOf(ISettings& report, Poco::Logger& logger)
{
    SqliteReport::ScanReport record;
    record.ID = 0;
    record.ProfileID = report.getString(Key(ReportKeyProfileID), "");
    // Fixed, because run() makes rows only from reports of type 1.
    record.Type = 1;
    std::string clockError;
    // The row gets the time it was taken from the queue, not the report's own date. If the clock
    // fails, the error is logged and the row is kept with an empty date.
    record.Date = ReportDatabase::DateNow(&clockError);
    if (record.Date.empty())
        logger.error(Poco::format("can not get time of the day %s", clockError));
    record.Sender = report.getInt32(Key(ReportKeySender), 22);
    record.State = report.getInt32(Key(ReportKeyState), 0);
    record.ExtendedData = report.getString(Key(ReportKeyExtendedData), "");
    record.Error = report.getString(Key(ReportKeyError), "");
    record.ReportGuid = report.getString(Key(ReportKeyGUID), "");
    record.UserName = report.getString(Key(ReportKeyUserName), "");
    record.Notified = report.getBool(Key(ReportKeyNotified), false);
    record.Engine = report.getInt32(Key(ReportKeyEngines), 0);
    record.TransactionGuid = report.getString(Key(ReportKeyTransactionGUID), "");
    record.UserIp = report.getString(Key(ReportKeyUserIp), "");
    record.FileName = report.getString(Key(ReportKeyFileName), "");
    record.VirusName = report.getString(Key(ReportKeyVirusName), "");
    record.QuarFile = report.getString(Key(ReportKeyQuarantineFile), "");
    record.ArchiveName = report.getString(Key(ReportKeyArchiveName), "");
    return record;
}

template <typename T>
void ReportStorageCycle::bound(std::deque<T>& backlog, const char* what)
{
    if (backlog.size() <= m_maxPending)
        return;
    // New entries are added at the back, so the front holds the oldest. With a limit of 1000 and
    // 1005 entries, excess is 5 and the first five go.
    const std::size_t excess = backlog.size() - m_maxPending;
    backlog.erase(backlog.begin(), backlog.begin() + static_cast<std::ptrdiff_t>(excess));
    m_logger.error(Poco::format("%z oldest reports waiting for the %s dropped: more than %z wait", excess,
                                std::string(what), m_maxPending));
}

void ReportStorageCycle::flushPages()
{
    while (!m_pageBacklog.empty()) {
        // An entry is removed only after its save succeeded. The first failure ends the loop with
        // that entry still in front, so the next run goes on there and the order is kept.
        if (!m_pages.save(m_pageBacklog.front()))
            return;
        m_pageBacklog.pop_front();
    }
}

bool ReportStorageCycle::prepareDatabase()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only success is remembered; after a failure the next call tries again.
    if (!m_prepared)
        m_prepared = writer().InitTableCheck();
    return m_prepared;
}

bool ReportStorageCycle::run(ReportQueue_t& queue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool managedKnown = false;
    bool managed = false;
    std::shared_ptr<ISettings> report;
    while (queue.try_pop(report)) {
        if (!report)
            continue;
        // Type 1 becomes a database row. Other types, such as 2 for SMB, go to the pages alone,
        // and only on a managed client.
        if (report->getEnum(Key(ReportKeyType), 0) == 1) {
            Pending pending{RecordOf(*report, m_logger), false};
            // Compares the first three characters, so the ids "SOA-" plus UUID made by the intake
            // match.
            pending.onAccess = pending.record.ProfileID.compare(0, 3, "SOA") == 0;
            m_rows.push_back(std::move(pending));
        }
        // Asked at most once in a run, and only when a report is there, so one run treats its
        // reports alike.
        if (!managedKnown) {
            managed = m_managed();
            managedKnown = true;
        }
        // Taken out once, appended once: a later database retry never appends it again.
        if (managed)
            m_pageBacklog.push_back(report);
    }
    // Pages are written before the bound is applied, so only those that could not be saved count
    // against it, and before the database part, which may return early.
    flushPages();
    bound(m_pageBacklog, "report pages");
    bound(m_rows, "report database");

    // A summary still due from an earlier run keeps this one going even without new rows.
    if (m_rows.empty() && !m_summaryDue)
        return true;
    SqliteReportWriter& database = writer();
    if (!database.InitTableCheck()) {
        m_logger.error("Failed to check storage");
        return false;
    }
    if (!m_rows.empty()) {
        std::vector<SqliteReport::ScanReport> records;
        records.reserve(m_rows.size());
        bool onAccess = false;
        for (const auto& pending : m_rows) {
            records.push_back(pending.record);
            onAccess = onAccess || pending.onAccess;
        }
        // A failure leaves m_rows untouched, so the next run offers the same rows again together
        // with newer ones.
        if (!database.StoreList(records)) {
            m_logger.error("Failed to save reports");
            m_logger.warning(Poco::format("%z reports kept for the next try", m_rows.size()));
            return false;
        }
        m_rows.clear();
        // Set only once the rows are stored, because the summary counts them in the database.
        m_summaryDue = m_summaryDue || onAccess;
    }
    if (m_summaryDue) {
        SqliteReportIndex::ScanReportIndex summary;
        summary.ProfileID = "SOA";
        SqliteReportReader& counter = reader();
        // -1 stands for a count that could not be read and keeps the summary from being stored; a
        // count of 0 is valid.
        summary.VirusCount = counter.InitTableCheck() ? counter.ReportCount("SOA") : -1;
        if (summary.VirusCount >= 0 && database.Store(summary))
            m_summaryDue = false;
        else
            m_logger.error("Failed to save the SOA reports");
    }
    // A failed summary does not change the result: the rows are stored, and m_summaryDue stays set
    // for the next run.
    return true;
}
