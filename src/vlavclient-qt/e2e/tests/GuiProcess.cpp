/*
 * Runs a GUI program as an unprivileged user and lets a test watch it through files and signals.
 * UserHome builds a throwaway home as root, then hands it over to the user; its environment points
 * the child into that folder. GuiProcess forks, drops to that uid and executes the program, with
 * its output going to files in the home, so a UserHome must outlive the processes started with it.
 * Running() reaps the child and stores its result, and the other methods rely on that record to
 * know whether the pid is still theirs.
 */
#include "GuiProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace GuiTest {

namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs at least once even with a zero deadline,
// and once more after a sleep that overran the end.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A file that does not exist reads as an empty string, so a log not yet written looks the same as
// an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// The uid serves as the group id too. The negation discards the result without an unused-result
// warning.
void Own(const std::string& path, uid_t uid) { (void)!::chown(path.c_str(), uid, uid); }

} // namespace

UserHome::UserHome(uid_t uid) : m_uid(uid)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/veltra-home-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string itself holds the final path
    // afterwards.
    if (!::mkdtemp(folder.data()))
        throw std::runtime_error("mkdtemp failed for " + folder);
    m_path = folder;
    fs::create_directories(m_path + "/.veltra");
    fs::create_directories(m_path + "/runtime");
    // Every Qt message of the GUI reaches its log.
    std::ofstream(m_path + "/.veltra/vlclientui.ini") << "[General]\nLogLevel=4\n";
    std::ofstream(m_path + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                          << "<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                                          << "  <cachedir>" << m_path << "/fontcache</cachedir>\n"
                                          // A family that is not there (the window asks for its own) gets
                                          // DejaVu Sans, as in the tests' own processes.
                                          << "  <match target=\"pattern\"><edit name=\"family\" mode=\"append\">"
                                          << "<string>DejaVu Sans</string></edit></match>\n</fontconfig>\n";
    if (const char* cookie = std::getenv("XAUTHORITY"); cookie && *cookie)
        fs::copy_file(cookie, m_path + "/.Xauthority", fs::copy_options::overwrite_existing);
    ::chmod(m_path.c_str(), 0700);
    ::chmod((m_path + "/runtime").c_str(), 0700);
    // Runs after everything above is written, since those files were created by the test's own
    // user. The iterator does not visit the top folder, which is why that follows separately.
    for (const auto& entry : fs::recursive_directory_iterator(m_path))
        Own(entry.path().string(), uid);
    Own(m_path, uid);
}

UserHome::~UserHome()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string UserHome::Log() const { return ReadFile(m_path + "/.veltra/vlavclient-qt.log"); }

std::vector<std::string> UserHome::Environment() const
{
    std::vector<std::string> env;
    // Matches only at the start and with the equals sign: "USER=x" is dropped, "USERNAME=x" stays.
    // The session bus address is dropped and not set again below.
    const auto replaced = [](const std::string& entry) {
        for (const char* name : {"HOME=", "USER=", "LOGNAME=", "XAUTHORITY=", "FONTCONFIG_FILE=", "XDG_RUNTIME_DIR=",
                                 "QT_QPA_PLATFORM=", "DBUS_SESSION_BUS_ADDRESS="})
            if (entry.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char** item = environ; *item; ++item)
        if (!replaced(*item))
            env.emplace_back(*item);
    env.push_back("HOME=" + m_path);
    env.push_back("USER=nobody");
    env.push_back("LOGNAME=nobody");
    env.push_back("XAUTHORITY=" + m_path + "/.Xauthority");
    env.push_back("FONTCONFIG_FILE=" + m_path + "/fonts.conf");
    env.push_back("XDG_RUNTIME_DIR=" + m_path + "/runtime");
    env.push_back("QT_QPA_PLATFORM=xcb");
    return env;
}

GuiProcess::GuiProcess(const UserHome& home, const std::vector<std::string>& arguments)
{
    static std::atomic<int> counter{0};
    const int n = ++counter;
    m_out = home / ("gui-" + std::to_string(n) + ".out");
    m_err = home / ("gui-" + std::to_string(n) + ".err");
    std::vector<std::string> args{VLAVCLIENTQT_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> env = home.Environment();
    // These hold bare pointers into args and env, which must stay unchanged until the exec.
    // Building them before the fork keeps allocation out of the child.
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const uid_t uid = home.uid();
    const std::string folder = home.path();

    m_pid = ::fork();
    if (m_pid == 0) {
        // Opened while still privileged, then given to the user. A setup failure shows up as exit
        // code 120, 121 or 122, a failed exec as 127.
        const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::fchown(out, uid, uid) != 0 || ::fchown(err, uid, uid) != 0)
            ::_exit(121);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // The test program's signal mask and handlers are not the GUI's.
        sigset_t none;
        // A blocked signal would stay blocked across execve, and the GUI would then never see a
        // SIGTERM.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The order matters: once the uid is dropped, the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(120);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(122);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

GuiProcess::~GuiProcess()
{
    // The blocking wait leaves no zombie and ensures the program is gone before its home is
    // deleted.
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

bool GuiProcess::Running()
{
    if (m_pid <= 0 || m_ended)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
        // Once reaped, the pid may belong to another process, so this flag stops later signals and
        // waits.
        m_ended = true;
        // Exit code 0 gives 0; death by a signal such as SIGKILL gives -1, the same as a timeout
        // in Wait().
        m_result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

void GuiProcess::Signal(int number)
{
    if (m_pid > 0 && !m_ended)
        ::kill(m_pid, number);
}

int GuiProcess::Wait(std::chrono::milliseconds deadline)
{
    Eventually([this] { return !Running(); }, deadline);
    return m_ended ? m_result : -1;
}

// Standard output comes first, then standard error, whatever order they were written in.
std::string GuiProcess::Output() const { return ReadFile(m_out) + ReadFile(m_err); }

} // namespace GuiTest
