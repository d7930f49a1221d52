#pragma once
// NotifierMessageReader: the GUI's side of the tray application's per-user socket
// "~/.veltra/vlclientuisock". Once a second its thread asks the tray ("ClickedMessage")
// whether the user clicked something the GUI must act on (a detection notification, a
// menu entry naming a page) and emits each non-empty answer. It also sends the tray the
// one-way request to open its menu.
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class NotifierMessageReader : public QThread {
    Q_OBJECT

public:
    static constexpr int PollIntervalMs = 1000;
    // Bound of each send and receive of one poll.
    static constexpr int ExchangeTimeoutMs = 3000;

    static const char* const ClickedMessageRequest; // "ClickedMessage"
    static const char* const ShowTrayMenuRequest;   // "ShowTrayMenu"

    // The intervals are for tests; the defaults are the product's.
    explicit NotifierMessageReader(QObject* parent = nullptr, int pollIntervalMs = PollIntervalMs,
                                   int exchangeTimeoutMs = ExchangeTimeoutMs);
    // Stops and waits for the thread.
    ~NotifierMessageReader() override;

    // "~/.veltra/vlclientuisock" of the user running the program.
    static QString SocketPath();

    // Ends the polling: at once during the pause between polls, else after the exchange
    // in progress. GUI thread.
    void Stop();
    // Re-arms a stopped reader before its thread is started again.
    void Start();
    // One connection that sends "ShowTrayMenu" and reads nothing; nothing when the
    // tray does not run.
    void SendShowTrayMenuRequest();

signals:
    void signal_ReceiveReport(QString text);

protected:
    void run() override;

private:
    void pollOnce(const std::string& path);

    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    QWaitCondition m_wake;
    const int m_pollIntervalMs;
    const int m_exchangeTimeoutMs;
};
