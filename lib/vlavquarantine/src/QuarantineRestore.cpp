// Restoring a quarantine entry: the content is descrambled into a private file of the
// quarantine folder, which gets the recorded owner and mode and is then renamed to a
// free name at the original place. The rename never replaces what appears there
// meanwhile, and where it cannot be used (another file system) the target is created
// anew, so nothing is ever written through a symbolic link planted at the target.
#include "vlavquarantine/Quarantine.h"

#include "FileDescriptor.h"
#include "QuarantineFolder.h"

#include "vlavquarantine/RC4Obfuscator.h"
#include "vlavquarantine/SOAInodeCache.h"

#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/HeldProfile.h"
#include "vlavcommon/LogText.h"
#include "vlutil/PathWalk.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

const std::string TemporarySuffix = ".tmp";
const std::string CureProfile = "CURING";

// A name in the target folder that the restore may not take: anything lies there, a
// dangling link too.
bool Taken(int folder, const std::string& name)
{
    struct stat status;
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Renames without replacing anything at the target; errno EEXIST when something is
// there, EXDEV across file systems.
bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a new link fails on any existing name as well.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0)
        return false;
    ::unlinkat(fromDir, from.c_str(), 0);
    return true;
}

} // namespace

bool Quarantine::BeginRestore(std::string& temporaryPath)
{
    if (!MayTouchEntry())
        return false;
    if (!ExtractTmpFile(temporaryPath)) {
        AppendErrorinfoForFileInfo(MoveBackFailed);
        return false;
    }
    return true;
}

bool Quarantine::Restore()
{
    std::string temporary;
    if (!BeginRestore(temporary) || !RestoreTmpFile(temporary))
        return false;
    m_logger.information(Poco::format("successfully restored: %s", LogText::Clip(m_originalFileName)));
    return true;
}

bool Quarantine::CureRestore(const std::map<std::string, std::string>& cureParameters)
{
    std::string temporary;
    if (!BeginRestore(temporary))
        return false;
    bool cured = false;
    m_interrupted = false;
    try {
        // The profile's set-up is a check (bounded); the scan takes as long as it takes.
        AVClientSocket client(m_scanServerSocket);
        m_calls.Check(client);
        // Only a profile root holds cures: another peer's "CURING" would decide the outcome.
        HeldProfile profile(client, CureProfile);
        if (profile.Make(HeldProfile::Renewal::KeepRoots, cureParameters)) {
            AVClientSocket scanner(m_scanServerSocket);
            m_calls.Scan(scanner);
            const auto result = scanner.scan(temporary, CureProfile);
            cured = result && result->state() == ObjectContainer::ScanResult::CURED;
            m_interrupted = !result && m_calls.Stopped();
        } else if (m_calls.Stopped()) {
            m_interrupted = true;
        } else {
            m_logger.error(Poco::format("curing %s failed: the profile %s cannot be had (%s)", temporary,
                                        CureProfile, profile.reason()));
        }
    } catch (const std::exception& e) {
        m_interrupted = m_calls.Stopped();
        if (!m_interrupted)
            m_logger.error(Poco::format("curing %s failed: %s", temporary, std::string(e.what())));
    }
    if (cured)
        return RestoreTmpFile(temporary);
    QuarantineFolder(m_folder).Remove(m_targetFileName + TemporarySuffix);
    // Cut short by the stop: the entry stays as it was, for the action to run again.
    if (m_interrupted) {
        m_logger.information(Poco::format("disinfection of %s broken off: the program stops",
                                          LogText::Clip(m_folder + m_targetFileName)));
        return false;
    }
    AppendErrorinfoForFileInfo(DisinfectionFailed);
    return false;
}

bool Quarantine::ExtractTmpFile(std::string& temporaryPath)
{
    if (m_targetFileName.empty() || m_folder.empty()) {
        m_logger.error("Target or qpath empty");
        return false;
    }
    QuarantineFolder folder(m_folder);
    FileDescriptor content = folder.Open(m_targetFileName, O_RDONLY);
    struct stat status;
    if (!content || ::fstat(content.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_logger.error(Poco::format("file %s not exists!", LogText::Clip(m_folder + m_targetFileName)));
        return false;
    }
    if (!LoadOriginalFileName()) {
        m_logger.error("restore() orignial name is empty, quit");
        return false;
    }
    m_logger.information(Poco::format("original_name = %s target name = %s", LogText::Clip(m_originalFileName),
                                      LogText::Clip(m_targetFileName)));

    const std::string temporaryName = m_targetFileName + TemporarySuffix;
    temporaryPath = m_folder + temporaryName;
    // A copy left by an earlier attempt is replaced by a new file, never written into.
    folder.Remove(temporaryName);
    FileDescriptor copy(::openat(folder.fd(), temporaryName.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!copy || ::fchmod(copy.get(), S_IRUSR | S_IWUSR) != 0) {
        m_logger.error(Poco::format("restore can not create tmp file with exception %s", ErrnoText(errno)));
        if (copy)
            folder.Remove(temporaryName);
        return false;
    }
    const auto scrambled = RC4Obfuscator::ProcessedLength(static_cast<uint64_t>(status.st_size), m_version);
    if (!scrambled) {
        m_logger.error(Poco::format("unknown quarantine version %s", m_version));
        m_logger.error("restore() filebytecypher error");
        folder.Remove(temporaryName);
        return false;
    }
    RC4Obfuscator cipher;
    cipher.Start();
    uint64_t length = 0;
    const bool copied = CopyContent(content.get(), copy.get(), &cipher, *scrambled, length) && ::fsync(copy.get()) == 0;
    const int error = errno;
    if (!copy.close() || !copied) {
        m_logger.error(Poco::format("restore can not create tmp file with exception %s", ErrnoText(copied ? errno : error)));
        folder.Remove(temporaryName);
        return false;
    }
    return true;
}

bool Quarantine::IsRestoreTargetAvailable()
{
    const std::string original = m_originalFileName;
    // The target folder is reached component by component: a link another user owns on
    // the way could lead the restore (which runs as root) into any folder.
    const Requester& requester = m_requester;
    Veltra::PathWalk walk([&requester](const struct stat& folder) { return requester.MaySearch(folder); });
    FileDescriptor folder;
    std::string name;
    const auto walked = walk.OpenParent(original, folder, name);
    if (walked == Veltra::PathWalk::Result::ForeignLink) {
        m_logger.error(Poco::format("restore of %s refused: the symbolic link %s belongs to user %u",
                                    LogText::Clip(original), LogText::Clip(walk.Link()),
                                    static_cast<unsigned>(walk.LinkOwner())));
        AppendErrorinfoForFileInfo(MoveBackFailed);
        m_originalFileName = original;
        return false;
    }
    if (walked == Veltra::PathWalk::Result::Refused) {
        const auto uid = m_requester.Uid();
        m_logger.warning(Poco::format("restore of %s refused: user %s may not enter %s", LogText::Clip(original),
                                      uid ? std::to_string(*uid) : std::string("unknown"),
                                      LogText::Clip(walk.Where())));
        return false;
    }
    if (walked != Veltra::PathWalk::Result::Opened) {
        m_logger.error("target directory does not exist..");
        AppendErrorinfoForFileInfo(RestorePathMissing);
        m_originalFileName = original;
        return false;
    }
    std::string candidate = name;
    for (unsigned n = 1; Taken(folder.get(), candidate);) {
        candidate = name + "(" + std::to_string(n) + ")";
        if (++n == 1000) {
            m_logger.error("No suitable target filename found");
            return false;
        }
    }
    m_originalFileName = candidate == name ? original : original + candidate.substr(name.size());
    m_targetFolder = std::move(folder);
    m_targetName = candidate;
    return true;
}

bool Quarantine::RestoreTmpFile(const std::string& temporaryPath)
{
    QuarantineFolder folder(m_folder);
    const std::string temporaryName =
        temporaryPath.compare(0, m_folder.size(), m_folder) == 0 ? temporaryPath.substr(m_folder.size()) : std::string();
    FileDescriptor copy = folder.Open(temporaryName, O_RDWR);
    struct stat status;
    if (!copy || ::fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_logger.error("Temporarily file is not availble");
        return false;
    }
    LoadOriginalFileInfo(m_folder + m_targetFileName);

    // The restored file opened by its owner soon after is not reported again.
    if (status.st_uid != m_userId)
        m_logger.information(Poco::format("file UID %ud != %ud", static_cast<unsigned>(status.st_uid), m_userId));
    struct stat record = status;
    record.st_uid = m_userId;
    m_logger.information(Poco::format("whitelisting inode %s for user %u", std::to_string(record.st_ino), m_userId));
    SOAInodeCache::instance().storeFileInfo(record);

    if (!IsRestoreTargetAvailable()) {
        m_logger.error("Target path is not available. restory is not possible.");
        return false;
    }
    m_logger.information(Poco::format("restore: %s --> %s", temporaryPath, m_originalFileName));

    const auto failed = [&](const std::string& reason) {
        m_logger.error(Poco::format("Restoring %s failed, exception :%s", m_originalFileName, reason));
        folder.Remove(temporaryName);
        SOAInodeCache::instance().removeFileInfo(record);
        AppendErrorinfoForFileInfo(MoveBackFailed);
        return false;
    };
    const std::string target = m_originalFileName;
    const std::string targetName = m_targetName;
    FileDescriptor targetFolder = std::move(m_targetFolder);
    struct stat folderStatus;
    if (!targetFolder || ::fstat(targetFolder.get(), &folderStatus) != 0)
        return failed(ErrnoText(errno));
    if (!m_requester.MayCreateIn(folderStatus)) {
        const auto uid = m_requester.Uid();
        m_logger.warning(Poco::format("restore of %s refused: user %s may not create files in its folder", target,
                                      uid ? std::to_string(*uid) : std::string("unknown")));
        folder.Remove(temporaryName);
        SOAInodeCache::instance().removeFileInfo(record);
        return false;
    }

    // Owner before mode: a change of owner clears the set-user-ID and set-group-ID bits.
    const auto setOwnerAndMode = [&](int fd, int& chownResult, int& chmodResult) {
        chownResult = ::fchown(fd, m_userId, m_groupId);
        chmodResult = ::fchmod(fd, static_cast<mode_t>(m_mode & 07777));
    };
    int chownResult = 0;
    int chmodResult = 0;
    setOwnerAndMode(copy.get(), chownResult, chmodResult);
    if (!RenameNoReplace(folder.fd(), temporaryName, targetFolder.get(), targetName)) {
        if (errno != EXDEV)
            return failed(ErrnoText(errno));
        // Another file system: a new file at the target, created by this restore or not
        // at all.
        FileDescriptor restored(::openat(targetFolder.get(), targetName.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        struct stat restoredStatus;
        if (!restored || ::fstat(restored.get(), &restoredStatus) != 0)
            return failed(ErrnoText(errno));
        uint64_t length = 0;
        bool ok = CopyContent(copy.get(), restored.get(), nullptr, 0, length) && ::fsync(restored.get()) == 0;
        int error = errno;
        if (ok)
            setOwnerAndMode(restored.get(), chownResult, chmodResult);
        if (!restored.close() && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            // Only the file this restore created, should the name lead elsewhere by now.
            struct stat now;
            if (::fstatat(targetFolder.get(), targetName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == restoredStatus.st_dev && now.st_ino == restoredStatus.st_ino)
                ::unlinkat(targetFolder.get(), targetName.c_str(), 0);
            return failed(ErrnoText(error));
        }
        folder.Remove(temporaryName);
        restoredStatus.st_uid = m_userId;
        SOAInodeCache::instance().storeFileInfo(restoredStatus);
    }
    ::fsync(targetFolder.get());
    DeleteOriginalFileInfo();
    if (chmodResult != 0)
        m_logger.error("cannot chmod, exit code " + std::to_string(chmodResult));
    if (chownResult != 0)
        m_logger.error("cannot chown, exit code " + std::to_string(chownResult));
    return chownResult == 0 && chmodResult == 0;
}

} // namespace VELTRA
