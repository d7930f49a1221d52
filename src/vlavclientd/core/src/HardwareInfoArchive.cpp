/*
 * Runs a script that gathers hardware information and gives the result to a user, as one archive
 * file or as a folder of files. TargetFor() picks the path. Make() opens the destination folder,
 * checks that the user may write there, lets the script write into a private work folder and has
 * place() copy the result across. The copy works from the descriptor opened at the start and does
 * not resolve the destination path again. The work folder must outlive place(), because the result
 * lies in it.
 */
#include "vlavclientd/HardwareInfoArchive.h"

#include "vlavcommon/ChildProcess.h"
#include "vlavcommon/LogText.h"
#include "vlavquarantine/Requester.h"
#include "vlutil/FileDescriptor.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VELTRA::LogText;
using Veltra::FileDescriptor;

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Removes the private work folder and what the script left in it.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& parent)
    {
        // mkdtemp replaces the six X in place and makes the folder with mode 0700. On failure
        // m_path stays empty, which Make() tests and which tells the destructor to remove nothing.
        std::string pattern = parent + "/hwinfo-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~WorkFolder()
    {
        if (m_path.empty())
            return;
        // No exception may leave a destructor, so a failed removal is ignored.
        try {
            Poco::File(m_path).remove(true);
        } catch (const Poco::Exception&) {
        }
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

bool CopyAll(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // write may take less than it was given. With n = 65536 and a first write of 4096, the
        // next one starts at buffer + 4096 with 61440 bytes left.
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
    }
}

// Removes the entry `name` of `folder` only when it is still the one this copy made.
void RemoveMade(int folder, const std::string& name, const struct stat& made, int flags)
{
    // Device and inode together identify the entry. If the user has renamed it and put something
    // else under this name, the numbers differ and his entry stays.
    struct stat now;
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino)
        ::unlinkat(folder, name.c_str(), flags);
}

// Copies the regular file `source` to a new file `name` of `folder`, owned by the user.
// The file is created anew, never through a link; a failed copy removes it again.
bool CopyFileFor(const std::string& source, int folder, const std::string& name, uid_t uid, gid_t gid,
                 std::string& error)
{
    // O_NOFOLLOW and the regular-file test keep a link, folder or device in the work folder from
    // being copied as if it were the archive.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat inStatus;
    if (!in || ::fstat(in.get(), &inStatus) != 0 || !S_ISREG(inStatus.st_mode)) {
        error = "the script wrote no archive";
        return false;
    }
    // O_EXCL makes an existing name an error, so nothing already in the folder is overwritten. The
    // mode lets only the owner read and write.
    FileDescriptor out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    struct stat made;
    if (!out || ::fstat(out.get(), &made) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    // The user's from the start: whatever is there at any moment is his.
    bool ok = ::fchown(out.get(), uid, gid) == 0 && CopyAll(in.get(), out.get()) && ::fsync(out.get()) == 0;
    // Saved at once, because close() below may change errno.
    int failure = errno;
    // close() stands first in the condition so that it runs after a failed copy too. Its own error
    // counts only when the copy had succeeded; otherwise the earlier error is the one reported.
    if (!out.close() && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        error = ErrnoText(failure);
        RemoveMade(folder, name, made, 0);
    }
    return ok;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives the current folder.
std::string DirName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is the
// name.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

} // namespace

// For home /home/ann, account ann and stamp 42 the path is /home/ann/veltrahwinfo-ann-42.tar.bz2.
// On macOS uid 501 with home /Users/ann gets /Users/ann/Desktop/veltrahwinfo-ann-42, a folder when
// unmanaged and a .tar.bz2 file when managed. Uid 0 gets no Desktop part, and an empty account
// name drops out together with its dash.
HardwareInfoArchive::Target HardwareInfoArchive::TargetFor(Veltra::ProgramInfo::Layout layout, bool managed,
                                                           uid_t uid, const std::string& home,
                                                           const std::string& accountName, const std::string& stamp)
{
    const bool macOS = layout == Veltra::ProgramInfo::Layout::MacOS;
    Target target;
    target.path = home;
    if (macOS && uid != 0)
        target.path += "/Desktop";
    target.path += "/veltrahwinfo-";
    if (!accountName.empty())
        target.path += accountName + "-";
    target.path += stamp;
    target.folder = macOS && !managed;
    if (!target.folder)
        target.path += ".tar.bz2";
    return target;
}

HardwareInfoArchive::HardwareInfoArchive(std::string script, std::string workFolder, long timeoutMilliseconds,
                                         std::shared_ptr<VELTRA::AbortSignal> stop)
    : m_script(std::move(script)),
      m_workFolder(std::move(workFolder)),
      m_timeoutMilliseconds(timeoutMilliseconds),
      m_stop(std::move(stop)),
      m_logger(Poco::Logger::get("AVClient.Core.CommandTask"))
{
}

bool HardwareInfoArchive::Make(const std::string& home, const Target& target, uid_t uid, gid_t gid)
{
    // The folder is chosen before the script runs, and the result goes into that folder.
    const std::string folderPath = DirName(target.path);
    // The descriptor stays on this folder even if the path is renamed or linked elsewhere while
    // the script runs. Links in the path are followed here, which is why the permission check
    // below looks at the status of the folder reached and not at the path.
    FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStatus;
    if (!folder || ::fstat(folder.get(), &folderStatus) != 0) {
        m_logger.error(Poco::format("the hardware information can not be placed in %s: %s",
                                    LogText::Clip(folderPath), ErrnoText(errno)));
        return false;
    }
    // Wherever the user's links led: the folder reached must be one he may write himself.
    if (!VELTRA::Requester::User(uid).MayCreateIn(folderStatus)) {
        m_logger.warning(Poco::format("the hardware information is not placed in %s: user %u may not write there",
                                      LogText::Clip(folderPath), static_cast<unsigned>(uid)));
        return false;
    }
    try {
        Poco::File(m_workFolder).createDirectories();
    } catch (const Poco::Exception&) {
        // mkdtemp below fails and says so.
    }
    // Its destructor clears the folder at each return from here on, after place() has made its
    // copies.
    WorkFolder work(m_workFolder);
    if (work.path().empty()) {
        m_logger.error(Poco::format("no work folder for the hardware information in %s: %s", m_workFolder,
                                    ErrnoText(errno)));
        return false;
    }
    // The script writes under the target's own base name, but inside the work folder; nothing
    // appears at the destination until the script has succeeded.
    const std::string result = work.path() + "/" + BaseName(target.path);
    const std::vector<std::string> arguments{"--userdir", home, target.folder ? "--output-directory" : "--output-file",
                                             result};
    std::string command = m_script;
    for (const auto& argument : arguments)
        command += " " + argument;
    m_logger.information(Poco::format("veltra-hwinfo command: %s", LogText::Clip(command, 4096)));
    if (run(arguments) != 0)
        return false;
    return place(result, folder.get(), target, uid, gid);
}

// Returns the script's exit code, or -1 when it did not end by itself. Make() goes on only at 0,
// so a partial result after a timeout or a stop is not placed.
int HardwareInfoArchive::run(const std::vector<std::string>& arguments)
{
    using Ending = VELTRA::ChildProcess::Ending;
    // Timespan counts microseconds, so 5000 ms becomes 5000000. The cast comes before the
    // multiplication so that it is done in 64 bits.
    VELTRA::ChildProcess script({Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(m_timeoutMilliseconds) * 1000),
                                 Poco::Timespan(TerminateGraceSeconds, 0), VELTRA::ChildProcess::DefaultOutputLimit,
                                 Poco::Timespan(TerminateGraceSeconds, 0)});
    script.SetStopSignal(m_stop);
    const auto result = script.Run(m_script, arguments);
    switch (result.ending) {
    case Ending::Exited:
        if (result.exitCode != 0)
            m_logger.error("Error while executing command");
        return result.exitCode;
    case Ending::TimedOut:
        m_logger.error(Poco::format("Error while executing command: no end within %ld ms", m_timeoutMilliseconds));
        return -1;
    case Ending::Stopped:
        m_logger.information("the hardware information is not gathered: the daemon stops");
        return -1;
    case Ending::NotStarted:
        m_logger.error(Poco::format("Exception while executing command: %s", result.error));
        return -1;
    // Leaves the switch for the general message below; the other endings have returned already.
    case Ending::Signalled:
        break;
    }
    m_logger.error(Poco::format("Error while executing command: %s", result.describe()));
    return -1;
}

bool HardwareInfoArchive::place(const std::string& result, int folder, const Target& target, uid_t uid, gid_t gid)
{
    const std::string name = BaseName(target.path);
    std::string error;
    if (!target.folder) {
        if (CopyFileFor(result, folder, name, uid, gid, error))
            return true;
        m_logger.error(Poco::format("the hardware information can not be written to %s: %s",
                                    LogText::Clip(target.path), error));
        return false;
    }
    // A folder of files: a new folder of the user's with a copy of each regular file.
    if (::mkdirat(folder, name.c_str(), S_IRWXU) != 0) {
        m_logger.error(Poco::format("the hardware information can not be written to %s: %s",
                                    LogText::Clip(target.path), ErrnoText(errno)));
        return false;
    }
    // O_NOFOLLOW refuses a link put in place of the new folder. The ownership change, the copies
    // and the cleanup of copies all use this descriptor.
    FileDescriptor made(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat madeStatus {};
    bool ok = made && ::fstat(made.get(), &madeStatus) == 0 && ::fchown(made.get(), uid, gid) == 0;
    std::vector<std::string> copied;
    if (ok) {
        std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(result.c_str()), ::closedir);
        ok = entries != nullptr;
        while (ok) {
            const dirent* entry = ::readdir(entries.get());
            if (!entry)
                break;
            const std::string entryName = entry->d_name;
            struct stat entryStatus;
            const std::string source = result + "/" + entryName;
            // Skips "." and ".." as well as subfolders and links. A skipped entry is no failure.
            if (::lstat(source.c_str(), &entryStatus) != 0 || !S_ISREG(entryStatus.st_mode))
                continue;
            // The first failed copy ends the loop with ok false. CopyFileFor() has then dealt with
            // its own unfinished file, so copied holds complete files only.
            ok = CopyFileFor(source, made.get(), entryName, uid, gid, error);
            if (ok)
                copied.push_back(entryName);
        }
    } else {
        error = ErrnoText(errno);
    }
    if (ok)
        return true;
    m_logger.error(Poco::format("the hardware information can not be written to %s: %s",
                                LogText::Clip(target.path), error));
    // The files go first, because AT_REMOVEDIR removes only an empty folder. If the user has added
    // something to it meanwhile, the folder stays with his entry.
    if (made) {
        for (const auto& entryName : copied)
            ::unlinkat(made.get(), entryName.c_str(), 0);
        RemoveMade(folder, name, madeStatus, AT_REMOVEDIR);
    }
    return false;
}
