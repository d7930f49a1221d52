//
// Starts vlavclientd under a temporary installation root (storage run every second) and
// sends N detection reports (default 20000) over its command socket from C clients
// (default 4), one connection per report as the scan tasks send them. Measures:
//   (a) reports taken in per second (until the last report was accepted),
//   (b) report rows stored per second (until the last row is in the database),
// and, on the same file system and in the same run,
//   (c) SqliteReportWriter::StoreList in this process (the daemon's own write path),
//   (d) SQLite's own batched insert: one prepared statement, the same 20 bound values,
//       B rows per transaction (default: all), write-ahead log, default synchronous.
// The headline figure is (b) beside (d).
#include "vlavclientdtest/DaemonTestSupport.h"

#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlsocket/Socket.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Makes the i-th row for the two in-process measurements, so (c) and (d) store the same data. Only
// FileName differs between rows: number 7 gets the path followed by "-7". Fields not set here keep
// whatever a new ScanReport holds.
VELTRA::SqliteReport::ScanReport Record(int i, const std::string& path)
{
    VELTRA::SqliteReport::ScanReport r;
    r.ProfileID = "SOD-bench";
    r.Type = 1;
    r.Date = "2024-05-01T13:02:03Z";
    r.Sender = 0;
    r.State = 2;
    r.FileName = path + "-" + std::to_string(i);
    r.VirusName = "EICAR-Test-File";
    return r;
}

// SQLite alone: the same table, one prepared insert, `batch` rows per transaction.
double SqliteBatchedRate(const std::string& path, int reports, int batch, const std::string& file)
{
    { VELTRA::SqliteReportWriter schema(path); } // same schema and journal mode
    // Opened without SQLITE_OPEN_CREATE, so this depends on the writer above having created the
    // file and its table. That writer's scope has already ended, leaving this as the function's
    // only connection.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Placeholder ?n belongs to the n-th name in the column list. The bind calls below rely on
    // these positions, so a column moved here must move there too.
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO ScanReport (ProfileID, Type, Date, Sender, State, ExtendedData, Error,"
                       " ReportGuid, UserName, Unknown, TimeBias, Notified, Engine, TransactionGuid, UserIp, FileName,"
                       " VirusName, QuarFile, ArchiveName, SentToHQS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                       " ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)",
                       -1, &insert, nullptr);
    // The clock starts after the schema and the statement are ready, so neither counts towards the
    // rate.
    const auto start = Clock::now();
    // The header has no increment because the inner loop advances done. The last transaction may
    // be short: 10 reports with a batch of 4 are committed as 4, 4 and 2.
    for (int done = 0; done < reports;) {
        // Without an explicit transaction SQLite would commit after each insert, and the batch
        // size would have no effect.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < batch && done < reports; ++i, ++done) {
            const auto r = Record(done, file);
            // Runs parallel to textColumns: texts[4], ReportGuid, goes to placeholder 8. The
            // numbers missing there (2, 4, 5, 12 and 13) are the integer columns bound further
            // down.
            const std::string texts[] = {r.ProfileID, r.Date,     r.ExtendedData, r.Error,       r.ReportGuid,
                                         r.UserName,  r.Unknown,  r.TimeBias,     r.TransactionGuid, r.UserIp,
                                         r.FileName,  r.VirusName, r.QuarFile,    r.ArchiveName, r.SentToHQS};
            const int textColumns[] = {1, 3, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20};
            // The bound 15 must match the length of both arrays. SQLITE_TRANSIENT makes SQLite
            // take its own copy of each string.
            for (int t = 0; t < 15; ++t)
                sqlite3_bind_text(insert, textColumns[t], texts[t].data(), static_cast<int>(texts[t].size()),
                                  SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, r.Type);
            sqlite3_bind_int(insert, 4, r.Sender);
            sqlite3_bind_int(insert, 5, r.State);
            sqlite3_bind_int(insert, 12, r.Notified ? 1 : 0);
            sqlite3_bind_int(insert, 13, r.Engine);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before it accepts new values. Reset
            // keeps the old bindings, which does no harm because each pass binds all 20 again.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Taken after the last COMMIT, so the cost of committing is included and that of closing is
    // not.
    const double seconds = Seconds(start, Clock::now());
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    return reports / seconds;
}

double WriterRate(const std::string& path, int reports, int batch, const std::string& file)
{
    // The writer and all the records are made before the clock starts, so neither opening the
    // database nor building the strings counts.
    VELTRA::SqliteReportWriter writer(path);
    std::vector<VELTRA::SqliteReport::ScanReport> records;
    for (int i = 0; i < reports; ++i)
        records.push_back(Record(i, file));
    const auto start = Clock::now();
    for (int done = 0; done < reports; done += batch) {
        // Clamps the last slice to the end of the records: 10 reports with a batch of 4 give the
        // ranges 0-4, 4-8 and 8-10.
        const auto end = records.begin() + std::min(reports, done + batch);
        if (!writer.StoreList({records.begin() + done, end}))
            std::cerr << "StoreList failed\n";
    }
    return reports / Seconds(start, Clock::now());
}

void Row(const std::string& name, double value)
{
    // std::fixed and the precision stay set on std::cout after this call, unlike the widths. The
    // ratio line in main relies on the first and replaces the second.
    std::cout << std::left << std::setw(52) << name << std::right << std::setw(12) << std::fixed
              << std::setprecision(0) << value << " rows/s\n";
}

} // namespace

int main(int argc, char** argv)
{
    int reports = 20000;
    int clients = 4;
    // 0 stands for "not given" and is replaced by the number of reports once the arguments are
    // read.
    int batch = 0;
    std::string level = "warning";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without a value fails the i + 1 < argc test and ends in the usage message.
        if (arg == "--reports" && i + 1 < argc)
            reports = std::atoi(argv[++i]);
        else if (arg == "--clients" && i + 1 < argc)
            clients = std::atoi(argv[++i]);
        else if (arg == "--batch" && i + 1 < argc)
            batch = std::atoi(argv[++i]);
        else if (arg == "--log-level" && i + 1 < argc)
            level = argv[++i];
        else {
            std::cerr << "usage: " << argv[0] << " [--reports N] [--clients C] [--batch B] [--log-level L]\n";
            return 64;
        }
    }
    // atoi turns text that is not a number into 0, so "--reports abc" stops here.
    if (reports < 1 || clients < 1)
        return 64;
    if (batch < 1)
        batch = reports;

    // Declared before the daemon and therefore destroyed after it, on the early returns as well.
    VeltraTesting::TempRoot root;
    root.writeFile("/etc/veltra/avclient.properties",
                   "logging.loggers.root.channel = file\n"
                   "logging.loggers.root.level = " +
                       level +
                       "\n"
                       "logging.channels.file.class = FileChannel\n"
                       "logging.channels.file.path = " +
                       root(DaemonTest::LogFile) +
                       "\n"
                       "ReportIntervalSeconds = 1\n");
    const std::string file = root("/data/infected.bin");
    root.writeFile("/data/infected.bin", "stands for a detected file");
    const std::string db = root("/usr/local/share/ScanReport.db");

    // Ready once its command socket accepts connections: the reports sent from then on
    // are queued and stored by the report module, which opens that socket.
    DaemonTest::Daemon daemon(root);
    if (!daemon.StartAccepting()) {
        std::cerr << "vlavclientd did not start\n";
        return 69;
    }
    const std::string socket = daemon.SocketPath();
    std::cout << "vlavclientd: " << reports << " reports from " << clients << " clients" << std::endl;
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    const auto start = Clock::now();
    std::vector<std::thread> senders;
    for (int c = 0; c < clients; ++c) {
        senders.emplace_back([&] {
            // Clients draw numbers from one shared counter, so a faster client sends more and the
            // total stays exact. The number only counts: the lines sent are all identical.
            for (int i = next++; i < reports; i = next++) {
                VELTRA::Socket connection;
                const std::string line = "REPORT\nSOD-bench\t" + file + "\tINFECTED\tEngineA : " + file +
                                         " : EICAR-Test-File";
                if (connection.Connect(socket) != 0 || connection.Send(line) < 1) {
                    // A failed report lowers the row count expected below. Otherwise the wait for
                    // the rows would run to its deadline.
                    ++failures;
                    continue;
                }
                // The daemon closes the connection once the report is queued.
                std::string none;
                // Waiting for the close makes the intake time cover the daemon's queueing, not
                // just the sending. The timeout keeps a client from hanging for good.
                connection.SetReceiveTimeout(Poco::Timespan(30, 0));
                connection.Read(none);
            }
        });
    }
    for (auto& t : senders)
        t.join();
    const auto accepted = Clock::now();
    // Built after the joins, when failures is final, and as text because the probe's result is
    // compared as a string: 20000 reports with 3 failures give "19997".
    const std::string expected = std::to_string(reports - failures);
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (VeltraTesting::SqlValueOf(db, "SELECT count(*) FROM ScanReport") != expected) {
        if (Clock::now() > deadline) {
            std::cerr << "the rows did not all arrive\n";
            return 70;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Taken before Terminate, so shutdown is not part of (b). The daemon is stopped before (c) and
    // (d) so that it does not compete with them.
    const auto stored = Clock::now();
    daemon.Terminate();
    if (failures > 0)
        std::cout << failures << " reports could not be sent\n";

    // Both rates count from the same start, so (b) includes the intake. With 20000 reports
    // accepted after 2 s and stored after 4 s, (a) is 10000 and (b) is 5000.
    const double intake = (reports - failures) / Seconds(start, accepted);
    const double daemonRate = (reports - failures) / Seconds(start, stored);
    std::cout << "StoreList in this process" << std::endl;
    // (c) and (d) each get a database file of their own beside the daemon's, so neither adds to
    // rows already stored.
    const double writerRate = WriterRate(root("/usr/local/share/writer.db"), reports, batch, file);
    std::cout << "SQLite batched insert" << std::endl;
    const double sqliteRate = SqliteBatchedRate(root("/usr/local/share/sqlite.db"), reports, batch, file);

    std::cout << "\n";
    Row("(a) reports taken in by vlavclientd", intake);
    Row("(b) report rows stored through vlavclientd", daemonRate);
    Row("(c) SqliteReportWriter::StoreList, batch " + std::to_string(batch), writerRate);
    Row("(d) SQLite batched insert, batch " + std::to_string(batch), sqliteRate);
    std::cout << "ratio (b)/(d): " << std::setprecision(3) << daemonRate / sqliteRate
              << "   ratio (c)/(d): " << writerRate / sqliteRate << "\n"
              << "(the storage runs every second, so (b) includes up to a second of waiting)" << std::endl;
    return 0;
}
