#pragma once
// NotificationLocalSocketServer serves the per-user tray socket "~/.veltra/vlclientuisock"
// that a running GUI polls: "ClickedMessage" is answered with what the user clicked since
// the last answer (the clicked detection's "report=" text, then the page a menu entry
// asked for, each only when it changed), "ShowTrayMenu" opens the tray menu. One
// connection at a time, each request a framed message; requests sent one after the
// other on one connection are all handled, then the connection is closed.
//
// Only the user reaches the socket: its folder is made 0700 and the socket 0600. A
// request has a deadline for the whole read, so a client that trickles bytes holds the
// server no longer than a silent one.
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>

namespace VELTRA {
class ServerSocket;
class Socket;
} // namespace VELTRA

class NotificationLocalSocketServer : public QThread {
    Q_OBJECT

public:
    static constexpr int AcceptWaitMs = 1000;
    // Bound of the send and of the whole read of one request.
    static constexpr int ReadTimeoutMs = 10000;
    // How long a served connection may take to bring its next request.
    static constexpr int NextRequestWaitMs = 50;
    static constexpr int Backlog = 5;

    static const char* const ClickedMessageRequest; // "ClickedMessage"
    static const char* const ShowTrayMenuRequest;   // "ShowTrayMenu"

    // The time-out is for tests; the default is the product's.
    explicit NotificationLocalSocketServer(QObject* parent = nullptr, int readTimeoutMs = ReadTimeoutMs);
    ~NotificationLocalSocketServer() override;

    // Prepares the folder, binds and listens; true when the socket listens.
    bool StartSocketServer();
    // Sets the stop flag (never reset); the thread ends after its current wait.
    void Stop() { m_stop = true; }
    QString SocketPath() const { return m_socketPath; }

signals:
    void DisplayTrayMenu();

public slots:
    void slot_Message_Clicked(QString inMessage);
    void slot_Button_Clicked(QString inMessage);

protected:
    void run() override;

private:
    // What run() has sent so far.
    struct Sent {
        QString message;
        QString button;
    };
    void serve(VELTRA::Socket& connection, Sent& sent);
    void answerClickedMessage(VELTRA::Socket& connection, Sent& sent);
    // The folder exists, belongs to the user and is 0700.
    bool prepareFolder();

    std::atomic<bool> m_stop{false};
    std::unique_ptr<VELTRA::ServerSocket> m_listener;
    QString m_clickedMessage;
    const QString m_socketPath;
    QString m_buttonText;
    QMutex m_textLock;
    const int m_readTimeoutMs;
};
