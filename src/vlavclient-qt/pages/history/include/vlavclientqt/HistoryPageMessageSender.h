#pragma once
// HistoryPageMessageSender: the history page's thread that hands the reactions the user
// chose (disinfect, quarantine, remove) to the client daemon as one "JOBTASKLIST". The
// command has no reply; a request that could not be sent comes back as one
// signal_message_send_error per file, one the daemon would refuse for the user's bound
// of jobs as signal_actions_refused.
#include "vlavclientintf/ScanProfileSetting.h"

#include <QList>
#include <QString>
#include <QThread>

#include <memory>
#include <string>

// One file of the history page to act on.
struct HistoryFileJobStruct {
    QString profileID; // the job whose report list the file comes from
    QString fileName;  // the reported path
    QString virusName; // empty when there is none
    int jobType = 0;   // the file action; not used for deletions
};

class HistoryPageMessageSender : public QThread {
    Q_OBJECT

public:
    // `socketPath` empty: the daemon's command socket.
    HistoryPageMessageSender(std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile, QObject* parent,
                             std::string socketPath = {});
    ~HistoryPageMessageSender() override;

    // Stores the request and starts the thread; false (nothing started) while a request
    // still runs, so that a running request's list is never replaced.
    bool fire(QList<HistoryFileJobStruct> files);

signals:
    void signal_message_send_error(QString fileName);
    // The request was not sent: the daemon would have refused it whole, since its `files`
    // file actions do not fit the `room` the user has left (FileActionJobs::Room).
    void signal_actions_refused(int files, int room);

protected:
    void run() override;

private:
    std::shared_ptr<VELTRA::ScanProfileSetting> m_sodProfile;
    std::string m_socketPath;
    QList<HistoryFileJobStruct> m_files;
};
