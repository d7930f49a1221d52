/*
 * Keeps a pid file for the life of an object and tells whether the process recorded in such a file
 * still runs. Construction writes the caller's pid through SavePid, and destruction removes that
 * file. The checks share one path: RecordedPid turns the file into a number, or 0 when that fails,
 * some callers then test the process's users, and Runs compares the executable's path before
 * PidExists asks ps.
 */
#include "vlutil/PidFileHandler.h"

#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Logger.h>
#include <Poco/NullStream.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>

#if defined(__APPLE__)
#include <libproc.h>
#endif

namespace {

constexpr std::size_t ProcessPathBufferSize = 1024;

// Runs `command args...`, reads and discards what it writes, and returns its
// exit status. Throws what Poco::Process throws when it cannot be started.
int runQuietly(const std::string& command, const Poco::Process::Args& args)
{
    Poco::Pipe outPipe;
    Poco::Pipe errPipe;
    Poco::ProcessHandle handle = Poco::Process::launch(command, args, nullptr, &outPipe, &errPipe);
    // A read end reports end of file only when no write end is left open, so the copies below
    // would not finish while this process still held one.
    outPipe.close(Poco::Pipe::CLOSE_WRITE);
    errPipe.close(Poco::Pipe::CLOSE_WRITE);
    // Drain both pipes so a chatty command can never block on a full pipe.
    Poco::PipeInputStream out(outPipe);
    Poco::NullOutputStream sink;
    Poco::StreamCopier::copyStream(out, sink);
    Poco::PipeInputStream err(errPipe);
    Poco::StreamCopier::copyStream(err, sink);
    return handle.wait();
}

} // namespace

PidFileHandler::PidFileHandler(const char* pidFilePath)
    : m_pidFilePath(pidFilePath ? pidFilePath : ""), m_logger(Poco::Logger::get("PidFileHandler"))
{
    SavePid(m_pidFilePath.c_str(), static_cast<int>(::getpid()));
}

// Only the constructor's path is removed; files that SavePid wrote elsewhere stay. The catch
// blocks keep exceptions inside, since one leaving a destructor ends the program.
PidFileHandler::~PidFileHandler()
{
    try {
        if (m_pidFilePath.empty())
            return;
        Poco::File file(m_pidFilePath);
        if (file.exists())
            file.remove();
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to remove Pid file: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Failed to remove Pid file: %s", std::string(e.what()));
    } catch (...) {
    }
}

void PidFileHandler::SavePid(const char* path, int pid)
{
    if (!path || !*path || pid <= 0)
        return;

    // A bare name such as prog.pid has an empty parent, and then no folder needs to be made.
    const std::string parent = Poco::Path(path).parent().toString();
    try {
        if (!parent.empty()) {
            Poco::File folder(parent);
            if (!folder.exists())
                folder.createDirectories();
        }
    } catch (const Poco::Exception& e) {
        m_logger.error("Cannot create directory for the pid file: %s", e.displayText());
        return;
    }

    Poco::File file(path);
    try {
        if (file.exists()) {
            if (!file.isFile()) {
                m_logger.error("Path %s to save pid is not a file", std::string(path));
                return;
            }
            try {
                file.remove();
            } catch (const Poco::Exception& e) {
                m_logger.error("Failed to remove old pid file: %s", e.displayText());
                return;
            }
        }
    } catch (const Poco::Exception& e) {
        // The path could not even be examined (a folder without search rights).
        m_logger.error("Cannot create file for pid: %s", e.displayText());
        return;
    }

    try {
        file.createFile();
    } catch (const Poco::Exception& e) {
        m_logger.error("Cannot create file for pid: %s", e.displayText());
        return;
    }

    try {
        Poco::FileOutputStream out(path, std::ios::out | std::ios::trunc);
        if (out.good()) {
            out << pid;
            // Closing flushes the buffered digits, so a write that fails only then still shows in
            // the good() test below.
            out.close();
        }
        if (!out.good())
            m_logger.error("Failed to save pid to file: %s", std::string("write error"));
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to save pid to file: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Failed to save pid to file: %s", std::string(e.what()));
    }
}

// Takes the first whitespace-delimited word, which must be a number as a whole: "12x" or an empty
// file makes the parser throw. The comma is the accepted thousands separator, so "1,234" gives
// 1234. A negative number is returned as it is; callers have to test the sign.
int PidFileHandler::ReadPidFromFile(const char* path)
{
    Poco::FileInputStream in(path ? path : "");
    if (!in.good())
        throw Poco::ReadFileException("Cannot read file");
    std::string word;
    in >> word;
    return Poco::NumberParser::parse(word, ',');
}

// Lets ps -p decide by its exit status, 0 for a listed process. A ps that cannot be run gives
// false too, so false does not prove that the process is gone. A process that has ended but was
// not yet waited for is still listed.
bool PidFileHandler::PidExists(int pid)
{
    Poco::Logger& logger = Poco::Logger::get("PidFileHandler");
    try {
        const int status = runQuietly("ps", {"-p", std::to_string(pid)});
        if (status == 0)
            return true;
        logger.error("can not check existence of pid file with return value %d", status);
    } catch (const Poco::Exception& e) {
        logger.error("can not check existence of pid file with excetpion %s", e.displayText());
    }
    return false;
}

bool PidFileHandler::IsProcessRunning(const char* pidFilePath, const char* processFilePath)
{
    const int pid = RecordedPid(pidFilePath, processFilePath);
    return pid > 0 && Runs(pid, processFilePath);
}

bool PidFileHandler::IsOwnProcessRunning(const char* pidFilePath, const char* processFilePath)
{
    const int pid = RecordedPid(pidFilePath, processFilePath);
    if (pid <= 0)
        return false;
#if !defined(__APPLE__)
    // The owner of the process's /proc folder: a process that has changed its user and
    // not yet started a program shows root there, which is never the caller's own
    // process either unless the caller is root.
    struct stat folder {};
    // This must precede Runs: when another user's executable link cannot be read, Runs falls back
    // to ps, which would accept any live pid.
    if (::stat(Veltra::KernelPath("/proc/" + std::to_string(pid)).c_str(), &folder) != 0 ||
        folder.st_uid != ::geteuid())
        return false;
#endif
    return Runs(pid, processFilePath);
}

bool PidFileHandler::IsRootOrOwnProcessRunning(const char* pidFilePath, const char* processFilePath)
{
    const int pid = RecordedPid(pidFilePath, processFilePath);
    unsigned real = 0;
    unsigned effective = 0;
    // Both ids start at 0, which is also root's, so they mean something only after ProcessUsers
    // has returned true.
    if (pid <= 0 || !ProcessUsers(pid, real, effective))
        return false;
    const unsigned own = static_cast<unsigned>(::geteuid());
    // Real and effective id must belong to the same accepted user. With real 1000 and effective 0,
    // a set-user-id program started by user 1000, neither pair matches and the answer is false.
    if (!((real == 0 && effective == 0) || (real == own && effective == own)))
        return false;
    return Runs(pid, processFilePath);
}

bool PidFileHandler::ProcessUsers(int pid, unsigned& real, unsigned& effective)
{
    if (pid <= 0)
        return false;
#if defined(__APPLE__)
    struct proc_bsdinfo info {};
    if (::proc_pidinfo(pid, PROC_PIDTBSDINFO, 0, &info, sizeof info) != static_cast<int>(sizeof info))
        return false;
    real = info.pbi_ruid;
    effective = info.pbi_uid;
    return true;
#else
    // "Uid:" and the real, effective, saved and file-system user ids. The folder's owner
    // would not do: a process that makes itself undumpable shows root there.
    std::ifstream in(Veltra::KernelPath("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "Uid:") != 0)
            continue;
        // For a line with 1000 0 0 0 after the colon, this yields real 1000 and effective 0;
        // extraction skips the tabs. With fewer than two numbers the result is false.
        std::istringstream fields(line.substr(4));
        return static_cast<bool>(fields >> real >> effective);
    }
    return false;
#endif
}

// Returns 0 for missing arguments and for a file that cannot be read or parsed, so callers need
// one test, pid <= 0, which also covers a zero or negative number in the file.
int PidFileHandler::RecordedPid(const char* pidFilePath, const char* processFilePath)
{
    Poco::Logger& logger = Poco::Logger::get("PidFileHandler");
    if (!pidFilePath || !*pidFilePath || !processFilePath || !*processFilePath) {
        logger.error("pidFilePath or processFilePath is empty");
        return 0;
    }
    try {
        return ReadPidFromFile(pidFilePath);
    } catch (const Poco::Exception& e) {
        logger.information("pid is not valid : %s", e.displayText());
    } catch (const std::exception& e) {
        logger.information("pid is not valid : %s", std::string(e.what()));
    }
    return 0;
}

// Guards against a recycled pid: the executable's path has to contain the program's base name,
// without folder and extension, before ps is asked. For /usr/sbin/prog.bin that is "prog". When
// either name is unknown, the existence of the pid alone decides.
bool PidFileHandler::Runs(int pid, const char* processFilePath)
{
    const std::string executable = ProcessName(pid);
    const std::string baseName = Poco::Path(processFilePath).getBaseName();
    if (baseName.empty() || executable.empty())
        return PidExists(pid);
    if (executable.find(baseName) != std::string::npos)
        return PidExists(pid);
    return false; // the pid now belongs to another program
}

// pgrep -f treats the pattern as a regular expression over full command lines and exits with 0 on
// a match. No match and a pgrep error both come back as false.
bool PidFileHandler::IsProcessRunning(const char* pattern)
{
    try {
        return runQuietly("pgrep", {"-f", pattern ? pattern : ""}) == 0;
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("PidFileHandler").error("can not run pgrep: %s", e.displayText());
        return false;
    }
}

std::string PidFileHandler::ProcessName(int pid)
{
    if (pid <= 0)
        return {};
#if defined(__APPLE__)
    std::array<char, ProcessPathBufferSize> buffer{};
    const int length = ::proc_pidpath(pid, buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
#else
    // The kernel's link to the executable; a test root may stand in for it.
    const std::string link = Veltra::KernelPath("/proc/" + std::to_string(pid) + "/exe");
    std::array<char, ProcessPathBufferSize> buffer{};
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target silently and adds no terminator. A length equal to the buffer's
    // 1024 may thus be a cut path and is given up; 1023 bytes is the longest accepted.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
#endif
}
