/*
 * Polls the daemon for reports from a thread of its own and emits the usable ones as signals.
 * run() waits one interval, asks with the current user id, and lets ReportsOf split, decode and
 * filter the answer. Stop() ends the loop through m_stop and m_wake, both used under m_mutex.
 */
#include "vlclientui-notifier/SoaReportReader.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/FastBase64.h"

#include <unistd.h>

SoaReportReader::SoaReportReader(QObject* parent, std::string socketPath, int pollIntervalMs)
    : QThread(parent)
    , m_socketPath(std::move(socketPath))
    , m_pollIntervalMs(pollIntervalMs)
{
}

SoaReportReader::~SoaReportReader()
{
    // run() uses the members, so the thread must have ended before they go; the wait also covers a
    // request still under way.
    Stop();
    wait();
}

void SoaReportReader::Stop()
{
    // Under the mutex, so a stop during a request is seen before the next pause.
    QMutexLocker lock(&m_mutex);
    m_stop.exchange(true);
    m_wake.wakeAll();
}

QStringList SoaReportReader::ReportsOf(const std::string& answer)
{
    QStringList reports;
    std::size_t start = 0;
    // With no separator left, end becomes the size and start the size plus one, which ends the
    // loop. An empty answer yields one empty piece, which is skipped.
    while (start <= answer.size()) {
        std::size_t end = answer.find(Separator, start);
        if (end == std::string::npos)
            end = answer.size();
        const std::string piece = answer.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        const std::string text = VELTRA::FastBase64::Decode(piece);
        if (text.empty())
            continue;
        VELTRA::MapSetting report(VELTRA::ReportKeys);
        if (!report.fromString(text))
            continue;
        if (report.getUInt32(VELTRA::ReportKeys[VELTRA::ReportKeyState], 0) == 0)
            continue;
        if (report.getString(VELTRA::ReportKeys[VELTRA::ReportKeyFileName], "").empty())
            continue;
        reports.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    return reports;
}

void SoaReportReader::run()
{
    const std::string payload = std::to_string(::getuid());
    VELTRA::VLAVClientConnector connector(m_socketPath);
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            // m_stop is tested before the wait too, as a wakeAll sent earlier would be lost.
            if (!m_stop)
                m_wake.wait(&m_mutex, m_pollIntervalMs);
            if (m_stop)
                return;
        }
        // Every report taken from the daemon is handed on, whatever comes meanwhile.
        for (const QString& report : ReportsOf(connector.GetReport(payload)))
            emit signal_ReceiveReport(report);
    }
}
