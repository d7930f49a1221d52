/*
 * Carries out the actions on a detected file (cure, copy or move to the quarantine, delete) and on
 * an entry already there (delete, restore, cure and restore). Actions on a detected file go
 * through OpenTarget, which checks the file behind a descriptor and hands that TargetFile on, so
 * the later steps work on what was checked. Actions on an entry go by its name inside m_folder,
 * which is joined directly with names and therefore has to end in a separator. Besides the false
 * result, m_declined records why certain actions were refused or broken off.
 */
#include "vlavquarantine/FileOperation.h"

#include "FileDescriptor.h"
#include "QuarantineFolder.h"
#include "TargetFile.h"

#include "vlavquarantine/ProductFiles.h"
#include "vlavquarantine/Quarantine.h"
#include "vlavquarantine/RC4Obfuscator.h"

#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/HeldProfile.h"
#include "vlavcommon/LogText.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

// HoldCureProfile makes the profile under this name and CureCopy scans with it, so both have to
// use the same constant.
const std::string CureProfile = "CURING";
// Root writes the quarantine; everyone may list it (the GUI finds its entries there).
constexpr mode_t FolderMode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;

// The path with "." and ".." components resolved and without repeated or trailing
// separators; relative paths stay relative.
std::string Normalised(const std::string& path)
{
    // Purely textual, without asking the file system, so links are not resolved. "/a/./b//../c/"
    // leaves the parts a and c and gives "/a/c"; a ".." with nothing before it is dropped, so
    // "/../a" gives "/a".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = !path.empty() && path.front() == '/' ? "/" : "";
    for (size_t n = 0; n < parts.size(); ++n)
        result += (n ? "/" : "") + parts[n];
    return result;
}

// Creates a folder and its missing parents with the given mode.
bool CreateFolders(const std::string& path, mode_t mode)
{
    const std::string normal = Normalised(path);
    // Starts at 1 to pass over the root's own slash. "/a/b" makes "/a" first and then, when no
    // further slash is found, substr with npos yields the whole "/a/b".
    for (size_t slash = normal.find('/', 1);; slash = normal.find('/', slash + 1)) {
        const std::string part = normal.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST above also covers a plain file of that name, so only this last look proves that a
    // folder is there.
    struct stat status;
    return ::stat(normal.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

FileOperation::FileOperation(const std::string& quarantineFolder, const Requester& requester,
                             const std::string& scanServerSocket)
    : m_folder(quarantineFolder),
      m_requester(requester),
      m_scanServerSocket(scanServerSocket),
      m_logger(Poco::Logger::get("AVClient.FileOperation"))
{
}

// True when the quarantine folder exists at the end. Only a move passes replaceNonFolder as true;
// a copy or a cure fails instead of removing what lies in the folder's place.
bool FileOperation::PrepareFolder(bool replaceNonFolder)
{
    // Without the trailing separator, which would make a file there look absent.
    const std::string folder = Normalised(m_folder);
    struct stat status;
    // stat follows links, so a link that leads to a folder is accepted as it is.
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return true;
    // lstat also sees a dangling link, which stat reports as absent and mkdir would then run into.
    const bool present = ::lstat(folder.c_str(), &status) == 0;
    if (present && !replaceNonFolder)
        return false;
    if (present) {
        // Something that is not a folder lies where the quarantine belongs.
        if (::unlink(folder.c_str()) != 0 || !CreateFolders(folder, FolderMode)) {
            m_logger.error(Poco::format("can not create quarantinePathCheck path due to %s.", ErrnoText(errno)));
            return false;
        }
        return true;
    }
    if (!CreateFolders(folder, FolderMode)) {
        m_logger.error(Poco::format("quarantinePathCheck path can not be created due to %s", ErrnoText(errno)));
        return false;
    }
    return true;
}

// The common gate for an action on a file outside the quarantine. It resets m_declined, opens the
// file on the requester's behalf and then applies two refusals to the opened file itself, so the
// answer cannot be about another file that has taken over the path. On true the caller goes on
// with `target` rather than with the path.
bool FileOperation::OpenTarget(const std::string& file, int flags, bool removal, TargetFile& target)
{
    m_declined = Declined::No;
    const auto opened = target.Open(file, m_requester, flags, removal);
    switch (opened) {
    case TargetFile::Status::Opened:
        break;
    case TargetFile::Status::Missing:
        m_logger.error(Poco::format("File %s does not exist", LogText::Clip(file)));
        return false;
    case TargetFile::Status::NotRegular:
        m_logger.error(Poco::format("%s is not regular file", LogText::Clip(file)));
        return false;
    case TargetFile::Status::NotWritable:
        m_logger.warning(Poco::format("%s can not be written to or modified", LogText::Clip(file)));
        return false;
    default:
        m_logger.warning(Poco::format("no file action on %s: %s", LogText::Clip(file),
                                      LogText::Clip(target.Reason(opened))));
        return false;
    }
    // The quarantine folder is passed in as one more protected folder, so an entry's content
    // cannot itself be quarantined, cured or deleted by these actions. Holds walks up from the
    // opened folder, which also catches a path that leads there through a link.
    if (ProductFiles({Normalised(m_folder)}).Holds(target.FolderFd(), target.FileStatus())) {
        m_declined = Declined::ProductFile;
        m_logger.warning(Poco::format("no file action on %s: it is one of the installation's own files",
                                      LogText::Clip(file)));
        return false;
    }
    // The check is optional; without one, whichever file lies at the path is accepted.
    if (m_check && !m_check(target.FileStatus())) {
        m_declined = Declined::NotTheDetectedFile;
        m_logger.warning(Poco::format("no file action on %s: it is not the file that was detected",
                                      LogText::Clip(file)));
        return false;
    }
    return true;
}

// Returns true only when the cleaned bytes were written back. `file` then holds the content path
// of the backup, as it does when the uncured file was removed and the backup is what remains; it
// goes back to the original path when the cure was broken off, or when the file stays unchanged
// and its backup is dropped.
bool FileOperation::execCureFile(const std::map<std::string, std::string>& cureParameters, std::string& file,
                                 std::string& virusName, std::string& profileId)
{
    const std::string original = file;
    TargetFile target;
    // The order matters: the profile is obtained before the backup is made, so a scan server that
    // cannot be reached leaves no entry behind. The file is opened for writing because the cleaned
    // bytes go back through this same descriptor.
    if (!OpenTarget(original, O_RDWR, false, target) || !PrepareFolder(false) ||
        !HoldCureProfile(cureParameters, original))
        return false;
    Quarantine backup(m_folder, m_requester, m_scanServerSocket);
    backup.VirusName(virusName);
    backup.Bound(m_bound);
    if (!backup.quarantine(target, true, profileId))
        return false;
    file = backup.TargetFileName();
    m_logger.information(Poco::format("FileOperation::execCureFile file= %s", LogText::Clip(original)));

    // The backup is the daemon's own: it goes as root, whoever owned the file (a user
    // acts only on entries of his own files).
    const auto dropBackup = [this](const std::string& contentPath) {
        // Receives the profile id of the dropped entry, so that the caller's profileId is not
        // overwritten.
        std::string entryProfile;
        FileOperation(m_folder, Requester::Root(), m_scanServerSocket)
            .execDeleteFileInQuarantine(contentPath, entryProfile);
    };
    const Cure cure = CureCopy(target);
    if (cure == Cure::Cured) {
        dropBackup(file);
        return true;
    }
    if (cure == Cure::Interrupted) {
        // Nothing was cured and nothing goes: the action may run again as if it never had.
        dropBackup(file);
        file = original;
        m_declined = Declined::Interrupted;
        m_logger.information(
            Poco::format("disinfection of %s broken off: the program stops", LogText::Clip(original)));
        return false;
    }
    // Not cured: the file goes and its backup stays, when the requester may take the
    // file away; otherwise it stays as it was, and so does its backup when the cleaned
    // bytes could not all be written back.
    if (target.Removable() && target.Remove()) {
        m_logger.information(Poco::format("* file %s was removed successfully ", LogText::Clip(original)));
        return false;
    }
    const std::string reason =
        target.Removable() ? ErrnoText(errno) : target.Reason(TargetFile::Status::NotRemovable);
    m_logger.error(
        Poco::format("Failed to remove %s due to %s", LogText::Clip(original), LogText::Clip(reason)));
    // After WriteBackFailed the original may be half overwritten and the backup may be its only
    // whole copy, so only NotCured drops it.
    if (cure == Cure::NotCured) {
        dropBackup(file);
        file = original;
    }
    return false;
}

// Asks the scan server for the cure profile with the caller's parameters. A failure is told apart
// in m_declined: Interrupted when the program is stopping, NoCureProfile otherwise.
bool FileOperation::HoldCureProfile(const std::map<std::string, std::string>& cureParameters,
                                    const std::string& file)
{
    auto parameters = cureParameters;
    // Overrides a value the caller may have given: this profile has to disinfect, whatever the
    // other parameters say.
    parameters.insert_or_assign("common.Disinfect", std::string(1, '1'));
    // Stays the reported reason when connecting or talking to the server throws, because then
    // profile.reason() is not reached.
    std::string reason = "the scan server cannot be reached";
    try {
        AVClientSocket client(m_scanServerSocket);
        m_calls.Check(client);
        HeldProfile profile(client, CureProfile);
        if (profile.Make(HeldProfile::Renewal::KeepRoots, parameters))
            return true;
        reason = profile.reason();
    } catch (const std::exception&) {
    }
    // Asked first, since a stop can also make the calls above fail and would otherwise be reported
    // as a missing profile.
    if (m_calls.Stopped()) {
        m_declined = Declined::Interrupted;
        m_logger.information(Poco::format("no disinfection of %s: the program stops", LogText::Clip(file)));
        return false;
    }
    m_declined = Declined::NoCureProfile;
    m_logger.error(Poco::format("no disinfection of %s: the profile %s cannot be had (%s)", LogText::Clip(file),
                                CureProfile, reason));
    return false;
}

// Lets the scan server clean a plain copy and then writes the result into the original. The
// original is not touched until the server reports CURED, so NotCured and Interrupted both mean
// that its content is as it was.
FileOperation::Cure FileOperation::CureCopy(const TargetFile& target)
{
    // The copy lies in the quarantine folder, where only root may change a name: the
    // path the scan server resolves leads to this copy and nowhere else.
    QuarantineFolder folder(m_folder);
    std::string name;
    FileDescriptor copy = folder ? folder.CreateTemporary("cure", S_IRUSR | S_IWUSR, name) : FileDescriptor();
    if (!copy) {
        m_logger.error(Poco::format("FileOperation::execCureFile can not copy the file: %s", ErrnoText(errno)));
        return Cure::NotCured;
    }
    uint64_t length = 0;
    // No cipher here: the server has to see the real bytes, unlike those of a quarantine entry.
    const bool copied = CopyContent(target.Fd(), copy.get(), nullptr, 0, length) && ::fsync(copy.get()) == 0;
    // Closed before the scan, and an error that shows only on closing counts as a failed copy.
    if (!copy.close() || !copied) {
        m_logger.error(Poco::format("FileOperation::execCureFile can not copy the file: %s", ErrnoText(errno)));
        folder.Remove(name);
        return Cure::NotCured;
    }
    bool cured = false;
    bool interrupted = false;
    try {
        AVClientSocket client(m_scanServerSocket);
        m_calls.Scan(client);
        const auto result = client.scan(m_folder + name, CureProfile);
        cured = result && result->state() == ObjectContainer::ScanResult::CURED;
        // A result that did arrive is honoured even while the program stops; only a missing one
        // counts as broken off.
        interrupted = !result && m_calls.Stopped();
    } catch (const std::exception&) {
        interrupted = m_calls.Stopped();
        if (!interrupted)
            m_logger.error(Poco::format("FileOperation::execCureFile exception while curing file: %s",
                                        LogText::Clip(target.Path())));
    }
    Cure outcome = interrupted ? Cure::Interrupted : Cure::NotCured;
    if (cured) {
        // The cleaned bytes go back through the descriptor that was checked.
        FileDescriptor cleaned = folder.Open(name, O_RDONLY);
        struct stat status;
        // The copy is opened again by name, so a cleaned file that was put in its place is read
        // too. `length` becomes the cleaned size, and the cut has to follow the copy: 100 bytes
        // cleaned to 60 would otherwise keep their old last 40.
        const bool written = cleaned && ::fstat(cleaned.get(), &status) == 0 && S_ISREG(status.st_mode) &&
                             CopyContent(cleaned.get(), target.Fd(), nullptr, 0, length) &&
                             ::ftruncate(target.Fd(), static_cast<off_t>(length)) == 0 && ::fsync(target.Fd()) == 0;
        if (!written)
            m_logger.error(Poco::format("FileOperation::execCureFile can not write the disinfected file back: %s",
                                        ErrnoText(errno)));
        outcome = written ? Cure::Cured : Cure::WriteBackFailed;
    }
    // Reached after every scan, whatever its outcome, so no plain copy of the file is left behind
    // on purpose.
    folder.Remove(name);
    return outcome;
}

// Leaves the original in place. `file` changes to the entry's content path only once the file has
// passed OpenTarget and the folder is ready.
bool FileOperation::execCopyToQuarantine(std::string& file, const std::string& virusName, const std::string& profileId)
{
    TargetFile target;
    return OpenTarget(file, O_RDONLY, false, target) && PrepareFolder(false) &&
           Quarantined(target, file, virusName, profileId, true);
}

// Opens with removal set, so a file the requester may not take away is refused before an entry is
// made for it. `file` keeps its value when the folder is not configured or cannot be prepared.
bool FileOperation::execMoveToQuarantine(std::string& file, const std::string& virusName, const std::string& profileId)
{
    if (m_folder.empty()) {
        m_logger.error("Path to quarantinePathCheck not configured");
        return false;
    }
    if (!PrepareFolder(true))
        return false;
    TargetFile target;
    if (!OpenTarget(file, O_RDONLY, true, target)) {
        // The content path of the entry the file would have had.
        file = m_folder + RC4Obfuscator().md5Hash(profileId + file);
        return false;
    }
    return Quarantined(target, file, virusName, profileId, false);
}

// Shared end of copy and move: `copy` decides whether Quarantine removes the original after the
// entry is complete.
bool FileOperation::Quarantined(const TargetFile& target, std::string& file, const std::string& virusName,
                                const std::string& profileId, bool copy)
{
    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.VirusName(virusName);
    quarantine.Bound(m_bound);
    const bool done = quarantine.quarantine(target, copy, profileId);
    // The content path, also of an entry that could not be made.
    file = quarantine.TargetFileName();
    return done;
}

bool FileOperation::execDeleteFile(const std::string& file)
{
    TargetFile target;
    if (!OpenTarget(file, O_RDONLY, true, target))
        return false;
    if (!target.Remove()) {
        // ESTALE is how Remove reports that the name no longer leads to the opened file.
        const std::string reason = errno == ESTALE ? std::string("a file replaced meanwhile") : ErrnoText(errno);
        m_logger.error(Poco::format("Failed to remove %s due to %s", LogText::Clip(file), reason));
        return false;
    }
    m_logger.information(Poco::format("* file %s was removed successfully ", LogText::Clip(file)));
    return true;
}

// Removes both files of an entry. profileId is filled in as soon as the path is accepted, even if
// the requester is then refused.
bool FileOperation::execDeleteFileInQuarantine(const std::string& contentPath, std::string& profileId)
{
    if (m_folder.empty()) {
        m_logger.error("qpath is not set");
        return false;
    }
    const std::string name = BaseName(contentPath);
    // The path must name something directly in the quarantine folder. Both sides are normalised,
    // so "/q/./x" fits a folder "/q/"; the trailing slash is tested on the path itself because
    // BaseName drops it.
    if (contentPath.find('/') == std::string::npos || Normalised(DirName(contentPath)) != Normalised(m_folder) ||
        name.empty() || name == "." || name == ".." || contentPath.back() == '/')
        return false;
    const std::string entryPath = m_folder + name;

    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.TargetFileName(name);
    const bool allowed = quarantine.MayTouchEntry();
    profileId = quarantine.ProfileID();
    if (!allowed)
        return false;
    m_logger.information(Poco::format("execDeleteFileInQuarantine file: %s", LogText::Clip(contentPath)));

    QuarantineFolder folder(m_folder);
    const std::string info = name + ".ifo";
    // The information file goes first: without it the entry is no longer listed, even if removing
    // the content fails. A failure here is logged and the content is still removed.
    if (folder.Exists(info) && !folder.Remove(info))
        m_logger.error(Poco::format("Removing metadata file failed: %s", ErrnoText(errno)));
    if (!folder.IsRegularFile(name)) {
        m_logger.error(Poco::format("target file %s", LogText::Clip(contentPath)));
        return false;
    }
    if (!folder.Remove(name)) {
        m_logger.error(
            Poco::format("Removing File %s failed due to %s", LogText::Clip(contentPath), ErrnoText(errno)));
        return false;
    }
    folder.Sync();
    m_logger.information(Poco::format("* File %s successfully deleted from Quarantine *", LogText::Clip(contentPath)));
    return true;
}

// Only the last component of contentPath counts, so the entry is looked for in m_folder whatever
// folder the caller names. profileId is set on failure as well.
bool FileOperation::execRestoreFromQuarantine(const std::string& contentPath, std::string& profileId)
{
    if (m_folder.empty() || contentPath.empty()) {
        m_logger.error("qpath or filepath not set");
        return false;
    }
    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.TargetFileName(BaseName(contentPath));
    const bool done = quarantine.Restore();
    profileId = quarantine.ProfileID();
    if (done)
        m_logger.information(
            Poco::format("File %s successfully moved back from quarantine", LogText::Clip(contentPath)));
    else
        m_logger.error(Poco::format("Failed to move %s back from quarantine", LogText::Clip(contentPath)));
    return done;
}

bool FileOperation::execCureFileRestoreFromQuarantine(const std::map<std::string, std::string>& cureParameters,
                                                      const std::string& contentPath, std::string& profileId)
{
    if (m_folder.empty() || contentPath.empty()) {
        m_logger.error("qpath or filepath not set");
        return false;
    }
    m_declined = Declined::No;
    Quarantine quarantine(m_folder, m_requester, m_scanServerSocket);
    quarantine.TargetFileName(BaseName(contentPath));
    // Hands over the limits on scan server calls, so that a stop of the program also ends this
    // cure; Interrupted() below reports it.
    quarantine.LimitCalls(m_calls);
    const bool done = quarantine.CureRestore(cureParameters);
    profileId = quarantine.ProfileID();
    if (quarantine.Interrupted())
        m_declined = Declined::Interrupted;
    if (done)
        m_logger.error(Poco::format("File %s successfully moved back from quarantine *", LogText::Clip(contentPath)));
    return done;
}

} // namespace VELTRA
