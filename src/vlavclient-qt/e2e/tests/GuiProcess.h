#pragma once
// The real vlavclient-qt started as an ordinary user sees it: a child process that runs
// as that user with a home folder of its own (its per-user settings, pid file and log
// live there) on the test's X display, with the test's installation root. The user gets
// a copy of the display's cookie and a font configuration in its home, since the test's
// own are private to root.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace GuiTest {

// Bound of every wait; reached only when a test fails. The sanitizer GUI, run whole on two
// busy cores beside other test binaries, took 15-23 s from its first log line to show its
// window and about as long again until the daemon's first answer reached it (the case
// takes 3 s on a quiet machine): 40 s was missed.
constexpr std::chrono::seconds Deadline{90};

// Polls `condition` until it holds or the deadline passes.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = Deadline);

std::string ReadFile(const std::string& path);

// A home folder owned by `uid`, with "~/.veltra/vlclientui.ini" asking for every Qt
// message in the log, the display's cookie and a font configuration of the fixed fonts.
class UserHome {
public:
    explicit UserHome(uid_t uid);
    ~UserHome();
    UserHome(const UserHome&) = delete;
    UserHome& operator=(const UserHome&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    uid_t uid() const { return m_uid; }
    // The GUI's log so far.
    std::string Log() const;
    // The environment of a program of this user.
    std::vector<std::string> Environment() const;

private:
    std::string m_path;
    uid_t m_uid;
};

class GuiProcess {
public:
    // Starts the program as the home's user with `arguments`; standard output and error
    // go to files in the home ("gui-<n>.out", "gui-<n>.err").
    GuiProcess(const UserHome& home, const std::vector<std::string>& arguments);
    ~GuiProcess(); // kills a program still running
    GuiProcess(const GuiProcess&) = delete;
    GuiProcess& operator=(const GuiProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool Running();
    void Signal(int number);
    // Waits for the end; the exit code, or -1 when it did not end normally in time.
    int Wait(std::chrono::milliseconds deadline = Deadline);
    std::string Output() const;

private:
    pid_t m_pid = -1;
    int m_result = -1;
    bool m_ended = false;
    std::string m_out, m_err;
};

} // namespace GuiTest
