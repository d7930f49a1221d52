#pragma once
// SoaReportReader fetches the on-access detection reports the client daemon queued for
// the user running the tray ("GETREPORT" with the user's id, once a second) and emits
// each report that names a file and a state, as its whole decoded settings text.
//
// A report that left the daemon's queue is never dropped: every report of an answer is
// emitted, also when a stop comes while the answer is being taken apart (the
// application delivers what is still queued before it goes). The stop is seen before
// each request, so after a stop nothing more is taken from the daemon: what it still
// queues waits there for the next start of the tray.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <string>

class SoaReportReader : public QThread {
    Q_OBJECT

public:
    static constexpr int PollIntervalMs = 1000;
    // Separates the reports of one answer.
    static constexpr char Separator = '\x18';

    // An empty socket path is the daemon's command socket; the interval is for tests.
    explicit SoaReportReader(QObject* parent = nullptr, std::string socketPath = std::string(),
                             int pollIntervalMs = PollIntervalMs);
    ~SoaReportReader() override;

    // Sets the stop flag (never reset) and cuts the pause short. Any thread.
    void Stop();

    // The decoded texts of the reports of one answer the tray shows: those that decode,
    // parse as a report and carry a non-zero "State" and a non-empty "FileName".
    static QStringList ReportsOf(const std::string& answer);

signals:
    void signal_ReceiveReport(QString report);

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    QWaitCondition m_wake;
    const std::string m_socketPath;
    const int m_pollIntervalMs;
};
