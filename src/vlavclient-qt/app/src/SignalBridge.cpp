/*
 * Install points signals at PostSignal, which writes the number as one byte into a pipe. Once
 * Listen has made the notifier, readPipe drains the pipe and emits signal_received for each byte,
 * in the order of arrival. The handler finds the pipe through s_writeEnd, which the constructor
 * sets and the destructor clears, so a second bridge would take it over from the first.
 */
#include "vlavclientqt/SignalBridge.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the one bridge of the process; read by the handler only.
volatile int s_writeEnd = -1;

extern "C" void PostSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe drops the signal: hundreds are already waiting to be handled.
    (void)!::write(s_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

SignalBridge::SignalBridge()
{
    // O_NONBLOCK keeps the handler from hanging on a full pipe and lets the loop in readPipe end
    // on an empty one.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_pipe[0] = m_pipe[1] = -1;
    s_writeEnd = m_pipe[1];
}

SignalBridge::~SignalBridge()
{
    // Handlers go first and the notifier next, so neither uses a descriptor that is already
    // closed.
    Uninstall();
    m_notifier.reset();
    s_writeEnd = -1;
    for (int& fd : m_pipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

bool SignalBridge::Install(const std::vector<int>& signalNumbers)
{
    if (m_pipe[1] < 0)
        return false;
    bool all = true;
    for (int number : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = PostSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A failure does not undo the others: what was installed stays so and is recorded for
        // Uninstall.
        if (::sigaction(number, &action, nullptr) == 0)
            m_installed.push_back(number);
        else
            all = false;
    }
    return all;
}

void SignalBridge::Uninstall()
{
    for (int number : m_installed)
        std::signal(number, SIG_DFL);
    m_installed.clear();
}

void SignalBridge::Listen()
{
    if (m_pipe[0] < 0 || m_notifier)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalBridge::readPipe);
}

void SignalBridge::readPipe()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        emit signal_received(byte);
}
