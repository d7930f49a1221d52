#pragma once
// QuarantinePageMessageSender: the quarantine page's thread that sends one request as one
// "JOBTASKLIST"; a request that could not be sent comes back as one
// signal_message_send_error per file, one the daemon would refuse for the user's bound of
// jobs as signal_actions_refused.
#include "vlavclientqt/QuarantinePage.h"

#include <QList>
#include <QString>
#include <QThread>

#include <string>

class QuarantinePageMessageSender : public QThread {
    Q_OBJECT

public:
    explicit QuarantinePageMessageSender(QObject* parent, std::string socketPath = {});
    ~QuarantinePageMessageSender() override;

    // Stores the request and starts the thread; false (nothing started) while one runs.
    bool fire(int jobType, QList<QuarantinePage::QuarantineFileQFileStatusStruct> files);

signals:
    void signal_message_send_error(QString fileName);
    // The request was not sent: the daemon would have refused it whole, since its `files`
    // file actions do not fit the `room` the user has left (FileActionJobs::Room).
    void signal_actions_refused(int files, int room);

protected:
    void run() override;

private:
    std::string m_socketPath;
    int m_jobType = 0;
    QList<QuarantinePage::QuarantineFileQFileStatusStruct> m_files;
};
