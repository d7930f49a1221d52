// The information file of a quarantine entry: a properties file, or the plain lines
// that older installations wrote (path, mode, owner, group, size, detection name, error
// state), which are read as they are and rewritten as properties when an error state
// is recorded.
#include "vlavquarantine/Quarantine.h"

#include "FileDescriptor.h"
#include "QuarantineFolder.h"
#include "vlavcommon/LogText.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <cerrno>
#include <sstream>
#include <vector>

#include <fcntl.h>

namespace VELTRA {

namespace {

using Key = Quarantine::QuarantineEnum;

// Far above any information file; a bigger one is not read.
constexpr size_t InfoFileLimit = 1 << 20;
constexpr mode_t InfoFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH; // the GUI reads it as the user

const std::string& KeyName(Key key) { return QuarantineEnumKeys.at(key); }

Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> ParseProperties(const std::string& text)
{
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> properties(new Poco::Util::PropertyFileConfiguration);
    std::istringstream stream(text);
    properties->load(stream);
    return properties;
}

std::string PropertiesText(const Poco::Util::PropertyFileConfiguration& properties)
{
    std::ostringstream stream;
    properties.save(stream);
    return stream.str();
}

std::vector<std::string> Lines(const std::string& text, bool skipEmpty)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!(skipEmpty && line.empty()))
            lines.push_back(line);
    }
    return lines;
}

// A decimal number of an old information file, "," accepted as thousands separator.
bool LegacyNumber(const std::string& text, uint32_t& value)
{
    unsigned parsed = 0;
    if (!Poco::NumberParser::tryParseUnsigned(text, parsed, ','))
        return false;
    value = parsed;
    return true;
}

} // namespace

bool Quarantine::SaveOriginalFileInfo(const QuarantineFolder& folder, const std::string& profileId, uint64_t size,
                                      const std::string& version, std::string& temporaryName)
{
    const std::string infoName = m_targetFileName + ".ifo";
    try {
        // An earlier entry of the same name keeps the keys that are not written now.
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> properties(new Poco::Util::PropertyFileConfiguration);
        std::string existing;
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

        FileDescriptor file = folder.CreateTemporary(infoName, InfoFileMode, temporaryName);
        bool ok = file && WriteFully(file.get(), text.data(), text.size(), 0) && ::fsync(file.get()) == 0;
        const int error = errno;
        ok = file.close() && ok;
        if (!ok) {
            if (!temporaryName.empty())
                folder.Remove(temporaryName);
            temporaryName.clear();
            m_logger.error("Failed to save as Poco PropertyConfiguration File.");
            errno = error ? error : EIO;
            return false;
        }
        return true;
    } catch (const Poco::Exception&) {
        m_logger.error("Failed to save as Poco PropertyConfiguration File.");
        errno = EIO;
        return false;
    }
}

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
    const auto lines = Lines(text, false);
    if (!lines.empty() && !lines[0].empty()) {
        m_originalFileName = lines[0];
        return true;
    }
    return false;
}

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
        if (!folder.Read(infoName, text, InfoFileLimit))
            throw Poco::IOException(ErrnoText(errno));
        properties = ParseProperties(text);
        m_originalFileName = properties->getString(KeyName(Key::FileName), "");
    } catch (const Poco::Exception&) {
        m_logger.error("can read file name from the information file");
        return;
    }

    try {
        if (m_originalFileName.empty()) {
            // An older installation's plain lines, empty ones counted.
            const auto lines = Lines(text, false);
            const auto line = [&](size_t n) { return n <= lines.size() ? lines[n - 1] : std::string(); };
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
            properties = new Poco::Util::PropertyFileConfiguration;
            properties->setString(KeyName(Key::FileName), m_originalFileName);
            if (!line(6).empty())
                properties->setString(KeyName(Key::VirusName), line(6));
            properties->setUInt(KeyName(Key::FileMode), mode);
            properties->setUInt(KeyName(Key::UserID), owner);
            properties->setUInt(KeyName(Key::GroupID), group);
        }
        properties->setInt(KeyName(Key::Error), state);
        if (!folder.WriteAtomically(infoName, PropertiesText(*properties), InfoFileMode))
            throw Poco::IOException(ErrnoText(errno));
        m_errorState = state;
    } catch (const Poco::Exception&) {
        m_logger.error("can update the information file due to exception");
    }
}

} // namespace VELTRA
