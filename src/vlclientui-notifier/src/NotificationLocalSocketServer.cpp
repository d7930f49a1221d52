/*
 * Answers requests on a Unix socket in the user's folder from a thread of its own.
 * StartSocketServer has to succeed before the thread starts; the slots then store the last clicked
 * message and button under m_textLock, and the thread sends each text when it differs from the one
 * sent last. Connections are served one after another, and the loop looks at m_stop between its
 * bounded waits for clients.
 */
#include "vlclientui-notifier/NotificationLocalSocketServer.h"

#include "vlclientui-notifier/TrayPaths.h"
#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"

#include <QDebug>
#include <QFile>

#include <Poco/Net/Socket.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

const char* const NotificationLocalSocketServer::ClickedMessageRequest = "ClickedMessage";
const char* const NotificationLocalSocketServer::ShowTrayMenuRequest = "ShowTrayMenu";

namespace {

// Timespan counts microseconds. The cast comes before the multiplication, as 3,000,000 ms times
// 1000 would overflow an int.
Poco::Timespan milliseconds(int ms) { return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000); }

} // namespace

NotificationLocalSocketServer::NotificationLocalSocketServer(QObject* parent, int readTimeoutMs)
    : QThread(parent)
    , m_socketPath(TrayPaths::SocketPath())
    , m_readTimeoutMs(readTimeoutMs)
{
}

// Stop() has to come first: wait() returns only once run() has left its loop, and a QThread must
// not be destroyed while it runs.
NotificationLocalSocketServer::~NotificationLocalSocketServer()
{
    Stop();
    wait();
}

bool NotificationLocalSocketServer::prepareFolder()
{
    const QByteArray folder = QFile::encodeName(TrayPaths::UserFolder());
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0) {
        qDebug().noquote() << "Creating veltra directory: " + TrayPaths::UserFolder();
        // EEXIST is accepted because another process may have made the folder since the first
        // stat. The second stat then fills info for the checks below, whoever made it.
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::stat(folder.constData(), &info) != 0)
            return false;
    }
    // The folder holds the socket: another user who could enter it could replace it.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        qCritical().noquote() << "NotificationLocalSocketServer::StartSocketServer() " + TrayPaths::UserFolder() +
                                     " is not a folder of this user";
        return false;
    }
    // The mask takes in the set-id and sticky bits, so 01700 is reset to 0700 just as 0755 is.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.constData(), 0700) != 0) {
        qCritical().noquote() << "NotificationLocalSocketServer::StartSocketServer() can not protect " +
                                     TrayPaths::UserFolder() + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool NotificationLocalSocketServer::StartSocketServer()
{
    // Comes before Bind, which creates the socket file inside this folder.
    if (!prepareFolder())
        return false;
    m_listener = std::make_unique<VELTRA::ServerSocket>();
    const std::string path = QFile::encodeName(m_socketPath).toStdString();
    if (m_listener->Bind(path, true) != 0) {
        qCritical() << "NotificationLocalSocketServer::run() bind error";
        return false;
    }
    ::chmod(path.c_str(), 0600);
    if (m_listener->Listen(Backlog) != 0) {
        qCritical() << "NotificationLocalSocketServer::run() listen error";
        return false;
    }
    return true;
}

// Reached through a connection, this runs in the thread the object lives in and not in run(),
// hence the lock. Only the latest text is kept: of two clicks between two requests, the second
// remains.
void NotificationLocalSocketServer::slot_Message_Clicked(QString inMessage)
{
    qWarning().noquote() << "NotificationLocalSocketServer::slot_Message_Clicked " + inMessage;
    QMutexLocker lock(&m_textLock);
    m_clickedMessage = inMessage;
}

void NotificationLocalSocketServer::slot_Button_Clicked(QString inMessage)
{
    qWarning().noquote() << "NotificationLocalSocketServer::slot_Button_Clicked " + inMessage;
    QMutexLocker lock(&m_textLock);
    m_buttonText = inMessage;
}

void NotificationLocalSocketServer::answerClickedMessage(VELTRA::Socket& connection, Sent& sent)
{
    QString message;
    QString button;
    {
        // Both texts are copied in one locked step and sent after the lock is released, so a slow
        // client does not hold up the slots.
        QMutexLocker lock(&m_textLock);
        message = m_clickedMessage;
        button = m_buttonText;
    }
    // The last-sent text is recorded before the send: a text the client missed is not
    // sent again (an empty one cannot be sent at all).
    if (message != sent.message) {
        sent.message = message;
        connection.Send(message.toStdString());
    }
    if (button != sent.button) {
        sent.button = button;
        connection.Send(button.toStdString());
    }
}

// Serves one connection until the client closes it, a read fails, no further request comes in time
// or the server stops. An unknown request is ignored and leaves the connection open.
void NotificationLocalSocketServer::serve(VELTRA::Socket& connection, Sent& sent)
{
    connection.SetTimeouts(milliseconds(m_readTimeoutMs));
    connection.SetReadDeadline(milliseconds(m_readTimeoutMs));
    // The flag only limits the warning to the first read; a read that fails after a served request
    // ends the connection silently.
    for (bool first = true;; first = false) {
        std::string request;
        const int read = connection.Read(request);
        if (read < 0 && first)
            qWarning() << "NotificationLocalSocketServer::run() Read() failed, ignore and continue.";
        if (read <= 0)
            return;
        if (request == ClickedMessageRequest)
            answerClickedMessage(connection, sent);
        else if (request == ShowTrayMenuRequest)
            emit DisplayTrayMenu();
        // A client may send several requests over one connection, but a silent one is dropped
        // after NextRequestWaitMs so that the next can be accepted.
        if (m_stop || !connection.Poll(milliseconds(NextRequestWaitMs), Poco::Net::Socket::SELECT_READ))
            return;
    }
}

void NotificationLocalSocketServer::run()
{
    qWarning() << "start while loop";
    // The listener also exists after a failed Bind or Listen, so the result of StartSocketServer,
    // not this test, tells whether the thread may be started.
    if (!m_listener) {
        qWarning() << "Invalid socket - must initialize first!";
        return;
    }
    // Lives as long as the loop, not the connection: a text already sent is not repeated to the
    // next client.
    Sent sent;
    while (!m_stop) {
        // The wait is limited so that m_stop is looked at again even when no client connects.
        if (!m_listener->Select(AcceptWaitMs))
            continue;
        std::shared_ptr<VELTRA::Socket> connection = m_listener->Accept();
        if (!connection) {
            qWarning() << "NotificationLocalSocketServer::run() Accept() failed, ignore and continue.";
            continue;
        }
        serve(*connection, sent);
        connection->Close();
    }
    m_listener->Close();
}
