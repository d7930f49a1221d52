#pragma once
// Hands process signals to the GUI thread. A signal handler may do almost nothing safely:
// it must not log, touch a widget or end an event loop. So the handler only writes the
// signal's number into a pipe (write(2) is safe there); a socket notifier in the GUI
// thread reads it and emits signal_received there, where the program does the real work.
// A signal that arrives before the notifier exists waits in the pipe and is delivered
// once the event loop runs.
//
// One bridge per process; the handlers stay installed until Uninstall or until the bridge
// goes.
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <vector>

class SignalBridge : public QObject {
    Q_OBJECT

public:
    SignalBridge();
    ~SignalBridge() override;
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    // Installs the bridge's handler for each signal (false when one could not be installed).
    // Callable before the application object exists.
    bool Install(const std::vector<int>& signalNumbers);
    // Restores the default handling of the signals installed here.
    void Uninstall();
    // Starts delivering: needs the application object; signals caught before wait.
    void Listen();

signals:
    void signal_received(int signalNumber);

private slots:
    void readPipe();

private:
    int m_pipe[2] = {-1, -1};
    std::vector<int> m_installed;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
