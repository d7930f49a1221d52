// veltra_command_relay <listen path> <target path>: a CommandRelay in a process of its own,
// so that a test can run it as another user (the peer a server then sees is that user).
// It listens until SIGTERM or SIGINT; "ready" on standard output says it listens.
#include "testing/CommandRelay.h"

#include <csignal>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: veltra_command_relay <listen path> <target path>" << std::endl;
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the relay's thread starts, so that only sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        VeltraTesting::CommandRelay relay(argv[1], argv[2]);
        std::cout << "ready" << std::endl;
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
