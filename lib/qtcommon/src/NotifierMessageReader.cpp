/*
 * Polls a socket in the user's home folder from a thread of its own and emits each non-empty
 * answer as a signal. run opens a new connection for each poll, then sleeps for the poll interval
 * or until Stop wakes it. SendShowTrayMenuRequest uses the same socket from the caller's thread
 * and expects no reply.
 */
#include "qtcommon/NotifierMessageReader.h"

#include "vlsocket/Socket.h"

#include <QDir>

const char* const NotifierMessageReader::ClickedMessageRequest = "ClickedMessage";
const char* const NotifierMessageReader::ShowTrayMenuRequest = "ShowTrayMenu";

NotifierMessageReader::NotifierMessageReader(QObject* parent, int pollIntervalMs, int exchangeTimeoutMs)
    : QThread(parent)
    , m_pollIntervalMs(pollIntervalMs)
    , m_exchangeTimeoutMs(exchangeTimeoutMs)
{
}

NotifierMessageReader::~NotifierMessageReader()
{
    Stop();
    wait();
}

QString NotifierMessageReader::SocketPath() { return QDir::homePath() + QStringLiteral("/.veltra/vlclientuisock"); }

void NotifierMessageReader::Stop()
{
    // Under the mutex, so a stop that comes while the thread is exchanging is seen
    // before its next pause instead of being lost.
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

void NotifierMessageReader::Start()
{
    if (isRunning())
        return;
    QMutexLocker lock(&m_mutex);
    m_stop = false;
    m_wake.wakeAll();
}

void NotifierMessageReader::SendShowTrayMenuRequest()
{
    VELTRA::Socket socket;
    socket.SetTimeouts(Poco::Timespan(0, m_exchangeTimeoutMs * 1000));
    if (socket.Connect(SocketPath().toStdString()) != 0)
        return;
    socket.Send(ShowTrayMenuRequest);
    socket.Close();
}

void NotifierMessageReader::pollOnce(const std::string& path)
{
    VELTRA::Socket socket;
    // The second argument is in microseconds: 500 ms becomes 500000.
    const Poco::Timespan timeout(0, m_exchangeTimeoutMs * 1000);
    socket.SetTimeouts(timeout);
    socket.SetReadDeadline(timeout);
    // When nobody listens, this round is skipped and the next poll tries again.
    if (socket.Connect(path, timeout) != 0)
        return;
    std::string answer;
    if (socket.Send(ClickedMessageRequest) > 0 && socket.Read(answer) > 0 && !answer.empty())
        emit signal_ReceiveReport(QString::fromUtf8(answer.data(), static_cast<int>(answer.size())));
    socket.Close();
}

void NotifierMessageReader::run()
{
    const std::string path = SocketPath().toStdString();
    while (!m_stop) {
        pollOnce(path);
        QMutexLocker lock(&m_mutex);
        // Tested again under the mutex: a Stop during pollOnce has already sent its wake-up, and
        // the wait would miss it.
        if (!m_stop)
            m_wake.wait(&m_mutex, m_pollIntervalMs);
    }
}
