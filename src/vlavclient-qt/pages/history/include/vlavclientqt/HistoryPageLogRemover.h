#pragma once
// HistoryPageLogRemover: the history page's thread that asks the client daemon to delete
// stored reports: one "DELETEREPORT" per entry (a file's reports of a job, or with an
// empty file name the whole job and its index row). No reply; a failed send is logged.
#include "vlavclientqt/HistoryPageMessageSender.h"

#include <QList>
#include <QThread>

#include <string>

class HistoryPageLogRemover : public QThread {
    Q_OBJECT

public:
    // `socketPath` empty: the daemon's command socket.
    explicit HistoryPageLogRemover(QObject* parent, std::string socketPath = {});
    ~HistoryPageLogRemover() override;

    // Stores the list and starts the thread; false (nothing started) while one runs.
    bool fire(QList<HistoryFileJobStruct> files);

    // The request text of one entry: {"FileName":..,"ProfileID":..}, compact. The on-access
    // history is one list however its reports are named ("SOA", "SOA-<id>"), so every
    // on-access id asks for "SOA", which the daemon takes as all on-access reports.
    static std::string RequestText(const HistoryFileJobStruct& entry);

protected:
    void run() override;

private:
    std::string m_socketPath;
    QList<HistoryFileJobStruct> m_files;
};
