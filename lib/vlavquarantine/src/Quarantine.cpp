/*
 * Makes, lists and removes quarantine entries, each a scrambled content file plus an information
 * file of the same name with ".ifo" added. The name is a hash of profile id and path, kept in
 * m_targetFileName, which the bound check, the removal and the access check all rely on and which
 * must therefore be set before them. quarantine() writes both files under temporary names, renames
 * them into place and only then removes the original of a move. A later failure undoes what the
 * earlier steps left in the folder.
 */
#include "vlavquarantine/Quarantine.h"

#include "FileDescriptor.h"
#include "QuarantineFolder.h"
#include "TargetFile.h"

#include "vlavquarantine/RC4Obfuscator.h"

#include "vlavcommon/LogText.h"

#include <Poco/Format.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

// The keys of the information file. Summarise looks for "FileName", "UserID" and "ProfileID"
// literally, so renaming one here alone would make new entries look like those of older
// installations or lose their owner.
const std::map<Quarantine::QuarantineEnum, std::string> QuarantineEnumKeys = {
    {Quarantine::QuarantineEnum::FileName, "FileName"},
    {Quarantine::QuarantineEnum::FileMode, "FileMode"},
    {Quarantine::QuarantineEnum::UserID, "UserID"},
    {Quarantine::QuarantineEnum::GroupID, "GroupID"},
    {Quarantine::QuarantineEnum::FileSize, "FileSize"},
    {Quarantine::QuarantineEnum::VirusName, "VirusName"},
    {Quarantine::QuarantineEnum::Error, "Error"},
    {Quarantine::QuarantineEnum::ProfileID, "ProfileID"},
    {Quarantine::QuarantineEnum::QuarantineVersion, "QuarantineVersion"},
};

Quarantine::Quarantine(const std::string& folder, const Requester& requester, const std::string& scanServerSocket)
    : m_folder(folder),
      m_version(RC4Obfuscator::Version32),
      m_requester(requester),
      m_scanServerSocket(scanServerSocket),
      m_logger(Poco::Logger::get("Quarantine"))
{
}

Quarantine::~Quarantine() = default;

// Returns the content paths of entries that have both files; a lone content file or a lone
// information file is not listed. A folder that cannot be opened gives an empty list. The names
// are appended to `folder` as it stands, so it has to end in a separator.
std::list<std::string> Quarantine::QuarantineFileList(const std::string& folder)
{
    std::list<std::string> entries;
    QuarantineFolder directory(folder);
    if (!directory)
        return entries;
    // fdopendir takes over its own descriptor.
    const int fd = ::dup(directory.fd());
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return entries;
    }
    static const std::string suffix = ".ifo";
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // "ab12.ifo" passes and yields "ab12"; a file called just ".ifo" is left out, since its
        // content name would be empty.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string content = name.substr(0, name.size() - suffix.size());
        if (directory.IsRegularFile(content))
            entries.push_back(folder + content);
    }
    ::closedir(dir);
    return entries;
}

bool Quarantine::quarantine(const std::string& file, bool copy, const std::string& profileId)
{
    if (file.empty() || m_folder.empty()) {
        m_logger.error("filename or qpath empty");
        return false;
    }
    m_originalFileName = file;
    m_profileId = profileId;
    // Set before the file is opened, so the caller can ask for the entry's name even when opening
    // fails. The same profile id and path give the same name, and so a repeated quarantine
    // replaces the earlier entry.
    m_targetFileName = RC4Obfuscator().md5Hash(profileId + file);
    if (m_targetFileName.empty())
        return false;

    // The file is opened once, below folders reached one by one, without following a
    // link at its place, and everything after that (the checks, the copy, the removal
    // of a moved file) concerns the file behind this descriptor.
    TargetFile source;
    const auto opened = source.Open(file, m_requester, O_RDONLY, !copy);
    switch (opened) {
    case TargetFile::Status::Opened:
        return quarantine(source, copy, profileId);
    case TargetFile::Status::Missing:
        m_logger.error(Poco::format("File %s does not exist", LogText::Clip(file)));
        m_logger.error(Poco::format("original File %s is not available", LogText::Clip(file)));
        break;
    case TargetFile::Status::NotRegular:
        m_logger.error(Poco::format("%s is not regular file", LogText::Clip(file)));
        break;
    case TargetFile::Status::NotWritable:
        m_logger.error(Poco::format("%s can not be written to or modified", LogText::Clip(file)));
        break;
    default:
        m_logger.error(Poco::format("%s is not quarantined: %s", LogText::Clip(file),
                                    LogText::Clip(source.Reason(opened))));
        break;
    }
    return false;
}

bool Quarantine::quarantine(const TargetFile& source, bool copy, const std::string& profileId)
{
    const std::string& file = source.Path();
    if (file.empty() || m_folder.empty()) {
        m_logger.error("filename or qpath empty");
        return false;
    }
    m_originalFileName = file;
    m_profileId = profileId;
    m_targetFileName = RC4Obfuscator().md5Hash(profileId + file);
    if (m_targetFileName.empty())
        return false;
    // Owner, group and mode come from the opened file rather than from a new look at the path.
    const struct stat& status = source.FileStatus();
    m_userId = status.st_uid;
    m_groupId = status.st_gid;
    m_mode = status.st_mode;

    // A user's entries are checked and written one after another.
    std::unique_lock<std::mutex> bounded;
    // UINT64_MAX stands for no limit and stays so for root or when no bound is set.
    uint64_t room = UINT64_MAX;
    if (m_bound && !m_requester.IsRoot()) {
        // The lock is held until this method returns. Released earlier, two requests of one user
        // could both count the same free space and together exceed the bound.
        bounded = UserQuarantineBound::Serialise(m_requester.Uid().value_or(static_cast<uid_t>(-1)));
        if (!WithinBound(file, static_cast<uint64_t>(status.st_size), profileId, room))
            return false;
    }

    QuarantineFolder folder(m_folder);
    // The error is passed in by value because the logging and removals here may change errno. An
    // empty name means that there is no such temporary file to remove, as after a successful
    // rename.
    const auto fail = [&](int error, const std::string& contentTemporary, const std::string& infoTemporary) {
        m_logger.error(
            Poco::format("quarantining failed with: %s, remove information file", ErrnoText(error)));
        if (!contentTemporary.empty())
            folder.Remove(contentTemporary);
        if (!infoTemporary.empty())
            folder.Remove(infoTemporary);
        return false;
    };
    if (!folder)
        return fail(errno, {}, {});

    // The scrambled copy under a private name: nothing plain lands in the folder, and an
    // earlier entry of the same name stays whole until the new one is complete.
    std::string contentTemporary;
    FileDescriptor content = folder.CreateTemporary(m_targetFileName, S_IRUSR | S_IWUSR, contentTemporary);
    if (!content)
        return fail(errno, {}, {});
    RC4Obfuscator cipher;
    cipher.Start();
    uint64_t length = 0;
    // The whole content is scrambled, and `room` limits what is really read: the size checked
    // before may be outdated if the file grows during the copy.
    const bool copied =
        CopyContent(source.Fd(), content.get(), &cipher, UINT64_MAX, length, room) && ::fsync(content.get()) == 0;
    int error = errno;
    // EFBIG can also come from the file system itself; with no limit in force it is handled as an
    // ordinary failure below.
    if (!copied && error == EFBIG && room != UINT64_MAX) {
        m_logger.warning(Poco::format("quarantine of %s refused for user %s: it grew while it was copied, past the "
                                      "%s bytes left of his bound (%s)",
                                      LogText::Clip(file), std::to_string(m_requester.Uid().value_or(0)),
                                      std::to_string(room), std::string(UserQuarantineBound::MegabytesKey)));
        content.close();
        folder.Remove(contentTemporary);
        return false;
    }
    // The descriptor is closed even after a failed copy, but its error replaces the first one only
    // when the copy had succeeded.
    const bool closed = content.close();
    if (copied && !closed)
        error = errno;
    if (!copied || !closed)
        return fail(error, contentTemporary, {});
    // Chosen by the number of bytes copied, not by the size seen at opening, so that it fits the
    // content stored.
    m_version = RC4Obfuscator::VersionFor(length);

    std::string infoTemporary;
    if (!SaveOriginalFileInfo(folder, profileId, length, m_version, infoTemporary))
        return fail(errno, contentTemporary, {});

    // Content first: the entry appears with its information file.
    if (!folder.Rename(contentTemporary, m_targetFileName))
        return fail(errno, contentTemporary, infoTemporary);
    if (!folder.Rename(infoTemporary, m_targetFileName + ".ifo")) {
        error = errno;
        // The content now belongs to no information file.
        folder.Remove(m_targetFileName);
        return fail(error, {}, infoTemporary);
    }
    folder.Sync();
    m_logger.information("saved file information successfully.");

    if (copy)
        return true;
    // The original goes only when its name still leads to the file that was copied, and
    // only from the folder it was found in.
    if (!source.Remove()) {
        // Kept before logging and removing, which may change errno. The finished entry is taken
        // back because the move did not happen: otherwise the file would be both in its place and
        // in the quarantine.
        error = errno;
        if (error == ESTALE)
            m_logger.error(Poco::format("quarantining failed with: %s was replaced while it was copied, remove "
                                        "information file",
                                        LogText::Clip(file)));
        DeleteOriginalFileInfo();
        return error == ESTALE ? false : fail(error, {}, {});
    }
    return true;
}

// Decides whether a user's new entry fits; `room` is set only on true and then limits the copy.
// m_targetFileName must already be set, since the entry of that name is left out of the count.
bool Quarantine::WithinBound(const std::string& file, uint64_t size, const std::string& profileId, uint64_t& room)
{
    const auto uid = m_requester.Uid();
    const std::string user = uid ? std::to_string(*uid) : std::string("unknown");
    // An entry filed under an id that is not his would count against no one.
    if (!uid || m_bound->Owner(profileId) != *uid) {
        m_logger.warning(Poco::format("quarantine of %s refused for user %s: its entry would be filed under %s, an id "
                                      "that is not his",
                                      LogText::Clip(file), user, LogText::Clip(profileId)));
        return false;
    }
    // The entry of the same name that this one replaces counts no more.
    const uint64_t taken = m_bound->Taken(m_folder, *uid, m_targetFileName);
    // EntryBytes is what the entry counts for, not just the file's size. With 100 bytes allowed
    // and 60 taken, an entry counted as 40 passes and one counted as 41 is refused.
    if (taken + UserQuarantineBound::EntryBytes(size) <= m_bound->MaxBytes()) {
        room = m_bound->ContentRoom(taken);
        return true;
    }
    m_logger.warning(Poco::format("quarantine of %s refused for user %s: his entries take %s bytes, and this file's "
                                  "%s bytes would take them past the %s bytes allowed (%s)",
                                  LogText::Clip(file), user, std::to_string(taken), std::to_string(size),
                                  std::to_string(m_bound->MaxBytes()),
                                  std::string(UserQuarantineBound::MegabytesKey)));
    return false;
}

// The information file goes first, and if that fails the content stays too, so a listed entry
// keeps its content.
bool Quarantine::DeleteOriginalFileInfo()
{
    QuarantineFolder folder(m_folder);
    if (!folder.Remove(m_targetFileName + ".ifo")) {
        m_logger.error(Poco::format("Failed to remove info file: %s", m_folder + m_targetFileName + ".ifo"));
        return false;
    }
    if (!folder.Remove(m_targetFileName)) {
        m_logger.error(Poco::format("Failed to remove quar file: %s", m_folder + m_targetFileName));
        return false;
    }
    folder.Sync();
    return true;
}

bool Quarantine::MayTouchEntry()
{
    // Loaded for every requester: the callers report the entry's profile id whatever
    // the outcome.
    const bool loaded = LoadOriginalFileInfo(m_folder + m_targetFileName) == 0;
    // Root may act even on an entry whose information file cannot be read, for instance to delete
    // it. Anyone else needs it loaded, because m_userId is only then known to be the entry's
    // former owner.
    if (m_requester.IsRoot() || (loaded && m_requester.MayActOnEntryOf(m_userId)))
        return true;
    const auto uid = m_requester.Uid();
    m_logger.warning(Poco::format("quarantine entry %s refused for user %s",
                                  LogText::Clip(m_folder + m_targetFileName),
                                  uid ? std::to_string(*uid) : std::string("unknown")));
    return false;
}

} // namespace VELTRA
