#pragma once
// QuarantinePageMessageSender: the quarantine page's thread that sends one request as one
// "JOBTASKLIST"; a request the daemon did not take comes back as one
// signal_message_send_error per file.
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

protected:
    void run() override;

private:
    std::string m_socketPath;
    int m_jobType = 0;
    QList<QuarantinePage::QuarantineFileQFileStatusStruct> m_files;
};
