// The information file of a quarantine entry: a properties file, or the plain lines
// that older installations wrote (path, mode, owner, group, size, detection name, error
// state), which are read as they are and rewritten as properties when an error state
// is recorded.
#include "vlavquarantine/Quarantine.h"

#include "FileDescriptor.h"
#include "InformationText.h"
#include "QuarantineFolder.h"
#include "vlavquarantine/InformationAccess.h"
#include "vlavcommon/LogText.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <atomic>
#include <cerrno>

#include <fcntl.h>

namespace VELTRA {

namespace {

using Key = Quarantine::QuarantineEnum;

const std::string& KeyName(Key key) { return QuarantineEnumKeys.at(key); }

} // namespace

// Returns nothing because a failed grant does not fail the caller's write: it is logged, and the
// file stays with the narrower access it was created with. Callers run it before they write any
// text into the file.
void Quarantine::GiveInformationAccess(int fd, uint32_t owner)
{
    // The file was made root's and 0600: whatever fails here leaves it to root alone.
    switch (InformationAccess::Grant(fd, owner)) {
    case InformationAccess::Result::Granted:
    case InformationAccess::Result::RootOnly:
        return;
    case InformationAccess::Result::NoAcl: {
        // Once a run: every entry after it meets the same file system.
        static std::atomic<bool> told{false};
        // exchange hands back the former value, so when several threads get here together just one
        // sees false and logs.
        if (!told.exchange(true))
            m_logger.warning(Poco::format("the file system of the quarantine %s takes no ACL: users read none of "
                                          "their entries' information, root reads all",
                                          LogText::Clip(m_folder)));
        return;
    }
    case InformationAccess::Result::Failed:
        m_logger.error(Poco::format("the information file of %s is root's alone: its access cannot be given (%s)",
                                    LogText::Clip(m_folder + m_targetFileName), ErrnoText(errno)));
        return;
    }
}

// On success temporaryName holds a complete, synced file under its hidden name; it is not renamed
// to the ".ifo" name here, so that step is left to the caller. On a failed write the hidden file
// is removed and temporaryName cleared.
bool Quarantine::SaveOriginalFileInfo(const QuarantineFolder& folder, const std::string& profileId, uint64_t size,
                                      const std::string& version, std::string& temporaryName)
{
    const std::string infoName = m_targetFileName + ".ifo";
    try {
        // An earlier entry of the same name keeps the keys that are not written now.
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> properties(new Poco::Util::PropertyFileConfiguration);
        std::string existing;
        // When nothing can be read, the empty set made above is used. Otherwise the old keys are
        // the starting point: an Error value recorded earlier, for instance, survives, because
        // none of the lines below sets that key.
        if (folder.Read(infoName, existing, InfoFileLimit))
            properties = ParseProperties(existing);
        properties->setString(KeyName(Key::ProfileID), profileId);
        properties->setString(KeyName(Key::FileName), m_originalFileName);
        properties->setUInt(KeyName(Key::FileMode), m_mode);
        properties->setUInt(KeyName(Key::UserID), m_userId);
        properties->setUInt(KeyName(Key::GroupID), m_groupId);
        // The whole size: the GUI's quarantine page reads it as a 64-bit number, so a file
        // past 4 GiB is shown with its real size.
        properties->setUInt64(KeyName(Key::FileSize), size);
        properties->setString(KeyName(Key::VirusName), m_virusName);
        properties->setString(KeyName(Key::QuarantineVersion), version);
        const std::string text = PropertiesText(*properties);

        FileDescriptor file = folder.CreateTemporary(infoName, InformationAccess::Mode, temporaryName);
        // Its access before its text: no one but root and the file's owner ever reads that.
        if (file)
            GiveInformationAccess(file.get(), m_userId);
        bool ok = file && WriteFully(file.get(), text.data(), text.size(), 0) && ::fsync(file.get()) == 0;
        // Taken at once, since close, the removal and the logger can each change errno before the
        // caller looks at it.
        const int error = errno;
        ok = file.close() && ok;
        if (!ok) {
            if (!temporaryName.empty())
                folder.Remove(temporaryName);
            temporaryName.clear();
            m_logger.error("Failed to save as Poco PropertyConfiguration File.");
            // The caller relies on errno after false, so EIO stands in when no error number was
            // recorded.
            errno = error ? error : EIO;
            return false;
        }
        return true;
    } catch (const Poco::Exception&) {
        m_logger.error("Failed to save as Poco PropertyConfiguration File.");
        // A Poco exception does not bring an errno with it, so one is set for the caller.
        errno = EIO;
        return false;
    }
}

// Fills the members from the information file beside contentPath, which is opened by path and not
// through a QuarantineFolder. A missing file alone gives -1; a file that cannot be read or parsed
// is logged and gives 0, so 0 does not prove that the members were filled.
int Quarantine::LoadOriginalFileInfo(const std::string& contentPath)
{
    const std::string infoPath = contentPath + ".ifo";
    std::string text;
    if (!ReadRegularFile(AT_FDCWD, infoPath, text, InfoFileLimit)) {
        if (errno == ENOENT) {
            m_logger.error("information file does not exist");
            return -1;
        }
        m_logger.error(Poco::format("Load File Information failed with: %s", ErrnoText(errno)));
        return 0;
    }
    bool hasName = false;
    try {
        auto properties = ParseProperties(text);
        // Noted before any number is parsed. If the mode is not a number, getUInt throws: the name
        // and version already read stay, the later members keep their former values, and hasName
        // still prevents the text from being taken for plain lines.
        hasName = properties->has(KeyName(Key::FileName));
        m_originalFileName = properties->getString(KeyName(Key::FileName), "");
        m_version = properties->getString(KeyName(Key::QuarantineVersion), "");
        m_mode = properties->getUInt(KeyName(Key::FileMode), 0);
        m_userId = properties->getUInt(KeyName(Key::UserID), 0);
        m_groupId = properties->getUInt(KeyName(Key::GroupID), 0);
        m_profileId = properties->getString(KeyName(Key::ProfileID), "");
        m_virusName = properties->getString(KeyName(Key::VirusName), "");
        m_errorState = properties->getInt(KeyName(Key::Error), 0);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Load File Information failed with: %s", e.displayText()));
    }
    if (!hasName) {
        // An information file of an older installation: its non-empty lines in order.
        const auto lines = Lines(text, true);
        // Each index is checked on its own, so a file cut short still gives what it has: with
        // three lines the path, mode and owner are taken, and the group and detection name are
        // left alone. Index 4, the size, is passed over.
        if (lines.size() > 0)
            m_originalFileName = lines[0];
        if (lines.size() > 1)
            LegacyNumber(lines[1], m_mode);
        if (lines.size() > 2)
            LegacyNumber(lines[2], m_userId);
        if (lines.size() > 3) {
            LegacyNumber(lines[3], m_groupId);
            m_logger.information(Poco::format("file_gid = %ud", m_groupId));
        }
        if (lines.size() > 5)
            m_virusName = lines[5];
    }
    m_logger.information(Poco::format("file UID %u, file name %s, file mode %u, quarantine file %s", m_userId,
                                      LogText::Clip(m_originalFileName), m_mode, LogText::Clip(contentPath)));
    return 0;
}

// Finds the original name alone, first as a property and then as the first plain line. A missing
// or unreadable file does not clear m_originalFileName, so a name held before the call still gives
// true.
bool Quarantine::LoadOriginalFileName()
{
    QuarantineFolder folder(m_folder);
    const std::string infoName = m_targetFileName + ".ifo";
    std::string text;
    if (folder.Exists(infoName)) {
        if (folder.Read(infoName, text, InfoFileLimit)) {
            try {
                auto properties = ParseProperties(text);
                m_originalFileName = properties->getString(KeyName(Key::FileName), "");
                m_version = properties->getString(KeyName(Key::QuarantineVersion), "");
            } catch (const Poco::Exception&) {
                m_logger.error("Failed to load original file name due to exception");
            }
        } else {
            m_logger.error("Failed to load original file name due to exception");
        }
    }
    if (!m_originalFileName.empty())
        return true;
    // Reached when no property gave a name. Empty lines are kept here, so a file that starts with
    // a blank line gives no name, although LoadOriginalFileInfo would take its first non-empty
    // line.
    const auto lines = Lines(text, false);
    if (!lines.empty() && !lines[0].empty()) {
        m_originalFileName = lines[0];
        return true;
    }
    return false;
}

// Records the state in the information file by rewriting the whole file. A failure is only logged,
// as the method returns nothing, and m_errorState then keeps its former value.
void Quarantine::AppendErrorinfoForFileInfo(ErrorState state)
{
    QuarantineFolder folder(m_folder);
    const std::string infoName = m_targetFileName + ".ifo";
    std::string text;
    const bool exists = folder.Exists(infoName);
    if (!exists) {
        m_logger.error("information file does not exist");
        m_logger.error("quarantine information file does not exist");
        return;
    }
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> properties;
    try {
        // The failed read is thrown so that it shares the handler of a failed parse; both leave
        // the file on disk as it was.
        if (!folder.Read(infoName, text, InfoFileLimit))
            throw Poco::IOException(ErrnoText(errno));
        properties = ParseProperties(text);
        m_originalFileName = properties->getString(KeyName(Key::FileName), "");
    } catch (const Poco::Exception&) {
        m_logger.error("can read file name from the information file");
        return;
    }

    try {
        // An empty name after a successful parse is the sign of the plain-line form.
        if (m_originalFileName.empty()) {
            // An older installation's plain lines, empty ones counted.
            const auto lines = Lines(text, false);
            // Counts from one and gives an empty string past the end, so short files need no
            // checks of their own: line(6) is lines[5], the detection name, and is empty in a file
            // of four lines.
            const auto line = [&](size_t n) { return n <= lines.size() ? lines[n - 1] : std::string(); };
            // Without a path in its first line the file cannot say where the entry came from, so
            // it is removed and no state is recorded.
            if (line(1).empty()) {
                if (!folder.Remove(infoName))
                    m_logger.error(Poco::format("can not remove the info file with exception %s", ErrnoText(errno)));
                return;
            }
            m_originalFileName = line(1);
            uint32_t mode = 0, owner = 0, group = 0;
            LegacyNumber(line(2), mode);
            LegacyNumber(line(3), owner);
            LegacyNumber(line(4), group);
            // A fresh set replaces the parsed one, in which the plain lines had been taken for
            // keys; writing that back would mix them with the real properties.
            properties = new Poco::Util::PropertyFileConfiguration;
            properties->setString(KeyName(Key::FileName), m_originalFileName);
            if (!line(6).empty())
                properties->setString(KeyName(Key::VirusName), line(6));
            properties->setUInt(KeyName(Key::FileMode), mode);
            properties->setUInt(KeyName(Key::UserID), owner);
            properties->setUInt(KeyName(Key::GroupID), group);
        }
        properties->setInt(KeyName(Key::Error), state);
        const std::string updated = PropertiesText(*properties);
        // The owner is taken from the very text about to be written, so the access given matches
        // the owner recorded, whichever of the two forms the file had.
        const uint32_t reader = Summarise(updated).owner;
        // WriteAtomically runs the callback on the still empty private file, so access is settled
        // before the text is in it. The callback returns true even if the grant failed: the state
        // is recorded all the same.
        if (!folder.WriteAtomically(infoName, updated, InformationAccess::Mode,
                                    [&](int fd) {
                                        GiveInformationAccess(fd, reader);
                                        return true;
                                    }))
            throw Poco::IOException(ErrnoText(errno));
        // Set only once the new file is in place, so that the member does not run ahead of the
        // disk.
        m_errorState = state;
    } catch (const Poco::Exception&) {
        m_logger.error("can update the information file due to exception");
    }
}

} // namespace VELTRA
