/*
 * Keeps the settings of a properties file in memory and writes the whole file back on a change.
 * The constructor loads the file, or creates an empty one where nothing is there. Getters that
 * look into the file go through read() under a shared lock; setters that store go through write()
 * under an exclusive lock, which changes the value and then calls writeFile(). That hands the text
 * to WriteFileAtomically, which fills a temporary file and renames it over the path, so a reader
 * sees the old contents or the new, not a part.
 */
#include "vlavclientintf/FileSetting.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

bool WriteFileAtomically(const std::string& path, const std::string& content)
{
    return WriteFileAtomically(path, content, S_IRUSR | S_IWUSR);
}

bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t newFileMode)
{
    const auto slash = path.rfind('/');
    // "a.cfg" gives ".", "/a.cfg" gives "/" and "/etc/a.cfg" gives "/etc". The folder is needed at
    // the end, to sync the rename.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);

    // A file that is replaced keeps its mode and owner: a 0644 file that other users
    // read (the GUI runs as the user) must stay readable to them. A new file gets 0600,
    // since the files written here may hold secrets.
    struct stat existing {};
    const bool replaces = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    // The temporary lies beside the target because rename cannot move a file across file systems.
    // mkostemp replaces the six X in place, so afterwards the string holds the real name.
    std::string temporary = path + ".tmpXXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0)
        return false;
    bool ok = true;
    if (replaces && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // Owner first: a change of owner may clear the set-id bits a mode holds. A
        // writer that may not give the file away still writes it (then as its own).
        (void)::fchown(fd, existing.st_uid, existing.st_gid);
    }
    // fchmod is not subject to the umask, so the file gets exactly this mode. The mask strips the
    // file type bits: 0100644 becomes 0644.
    ok = ::fchmod(fd, replaces ? (existing.st_mode & 07777) : (newFileMode & 07777)) == 0;
    // write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round starts at
    // byte 4096. An interrupted call is repeated; zero bytes or another error ends the loop as a
    // failure. Empty content skips the loop and gives an empty file.
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the path
    // naming a file whose contents were not yet written.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure; otherwise the descriptor
    // would leak.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        // unlink may set errno itself, so the value is kept across it.
        const int error = errno; // the caller may report why
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not turn the result into a failure, since the
    // new file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {
// The whole file, read with plain system calls so that every read error (a folder at the
// path, an I/O error) is seen: the properties parser given a stream that fails would
// never reach its end.
bool readFile(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Cleared once the file is open, so a failed open leaves the caller's string as it was.
    content.clear();
    char buffer[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a success; a negative count is an error, and what was
        // read so far is not to be used.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// Replaces the contents of `config` with the file's; false (and `config` unchanged) when
// the file cannot be read.
bool loadInto(Poco::Util::PropertyFileConfiguration& config, const std::string& path)
{
    std::string content;
    if (!readFile(path, content))
        return false;
    std::istringstream in(content);
    config.load(in);
    return true;
}

// Gives null both when the file cannot be read and when parsing throws. The caller cannot tell
// these apart, which is why the constructor also asks exists().
Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> loaded(const std::string& path)
{
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config(new Poco::Util::PropertyFileConfiguration);
        return loadInto(*config, path) ? config : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// lstat looks at a link itself, so a link that leads nowhere counts as existing and the
// constructor does not try to create a file there.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
} // namespace

// A file that is there but cannot be loaded is left alone and m_config stays null: value getters
// then give their defaults and setters do nothing. A file that is absent is created in the
// read-only case too.
FileSetting::FileSetting(std::string path, bool readOnly)
    : m_path(std::move(path))
    , m_readOnly(readOnly)
{
    m_config = loaded(m_path);
    if (!m_config && !exists(m_path)) {
        // O_EXCL makes the call fail, rather than open the file, if someone else created it since
        // the check.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::close(fd);
            m_config = loaded(m_path);
        }
    }
}

// The caller holds m_lock. getFieldNames and isFilled come through here and so throw when no file
// was loaded, unlike the getters built on read().
const Poco::Util::PropertyFileConfiguration& FileSetting::contents() const
{
    if (!m_config)
        throw Poco::NullPointerException();
    return *m_config;
}

// The caller holds m_lock and has checked that m_config is not null. A shared lock is enough, as
// in save(): two savers each write a temporary of their own, and the last rename stands.
bool FileSetting::writeFile() const
{
    std::ostringstream out;
    m_config->save(out);
    return WriteFileAtomically(m_path, out.str());
}

// Reads the file again, dropping values that were kept in memory after a failed write. It does not
// build a missing m_config, so an object whose constructor could not load the file gets false
// here.
bool FileSetting::load()
{
    try {
        Poco::ScopedWriteRWLock lock(m_lock);
        if (!m_config)
            return false;
        return loadInto(*m_config, m_path);
    } catch (...) {
        return false;
    }
}

// A read-only object reports success without touching the file.
bool FileSetting::save()
{
    if (m_readOnly)
        return true;
    try {
        Poco::ScopedReadRWLock lock(m_lock);
        return m_config && writeFile();
    } catch (...) {
        return false;
    }
}

// Poco throws for a missing key and for text that does not convert, and the catch turns both into
// the default: getInt32("n", 5) gives 5 when n is absent or "abc".
template <typename T, typename Read>
T FileSetting::read(T defaultValue, Read readValue)
{
    try {
        Poco::ScopedReadRWLock lock(m_lock);
        return m_config ? readValue(*m_config) : defaultValue;
    } catch (...) {
        return defaultValue;
    }
}

// In a read-only object the value is not changed in memory either. The exclusive lock is held
// through the file write, so readers wait for the disk.
template <typename Write>
void FileSetting::write(Write writeValue)
{
    if (m_readOnly)
        return;
    try {
        Poco::ScopedWriteRWLock lock(m_lock);
        if (!m_config)
            return;
        writeValue(*m_config);
        writeFile(); // a failed write keeps the value in memory, unreported
    } catch (...) {
    }
}

// The new object loads the same path into a table of its own; a later change in one reaches the
// other only through load().
std::shared_ptr<ISettings> FileSetting::makeISetting() { return std::make_shared<FileSetting>(m_path, m_readOnly); }
std::string FileSetting::getName() const { return m_path; }
std::string FileSetting::getFullName() const { return m_path; }

// keys() without a range gives the names at the root level: a file with "a.b=1" and "a.c=2" yields
// "a".
std::vector<std::string> FileSetting::getFieldNames() const
{
    Poco::ScopedReadRWLock lock(m_lock);
    Poco::Util::AbstractConfiguration::Keys keys;
    contents().keys(keys);
    // Distinct, in the order the configuration gives them.
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& k : keys)
        if (seen.insert(k).second)
            names.push_back(k);
    return names;
}

// A key with an empty value ("key=") counts as filled here, while MapSetting treats an empty value
// as not filled.
bool FileSetting::isFilled(const std::string& key)
{
    Poco::ScopedReadRWLock lock(m_lock);
    return contents().hasProperty(key);
}

std::vector<std::string> FileSetting::getFilledElemNames() { return getFieldNames(); }
Poco::Any FileSetting::getAny(const std::string&, Poco::Any defaultValue) { return defaultValue; }
int FileSetting::getKeyType(const std::string&) const { return 0; }

std::string FileSetting::getString(const std::string& key, const std::string& defaultValue)
{
    // As stored: "${...}" in a value is text (MapSetting::getString says why).
    return read(defaultValue, [&](const Poco::Util::AbstractConfiguration& c) { return c.getRawString(key); });
}

// Unlike getString, the number and bool getters of Poco expand "${...}" before they convert the
// text.
long long FileSetting::getInt64(const std::string& key, long long defaultValue)
{
    return read(defaultValue,
                [&](const Poco::Util::AbstractConfiguration& c) { return static_cast<long long>(c.getInt64(key)); });
}

int FileSetting::getInt32(const std::string& key, int defaultValue)
{
    return read(defaultValue, [&](const Poco::Util::AbstractConfiguration& c) { return c.getInt(key); });
}

// Unsigned and enum values are not looked up in the file: these getters hand back the default, and
// the matching setters store nothing.
unsigned long long FileSetting::getUInt64(const std::string&, unsigned long long defaultValue) { return defaultValue; }
unsigned int FileSetting::getUInt32(const std::string&, unsigned int defaultValue) { return defaultValue; }

double FileSetting::getDouble(const std::string& key, double defaultValue)
{
    return read(defaultValue, [&](const Poco::Util::AbstractConfiguration& c) { return c.getDouble(key); });
}

// Poco takes true, yes, on and non-zero numbers as true, in either case of letters; a word it does
// not know throws and so gives the default.
bool FileSetting::getBool(const std::string& key, bool defaultValue)
{
    return read(defaultValue, [&](const Poco::Util::AbstractConfiguration& c) { return c.getBool(key); });
}

unsigned int FileSetting::getEnum(const std::string&, unsigned int defaultValue) { return defaultValue; }

void FileSetting::setString(const std::string& key, const std::string& value)
{
    write([&](Poco::Util::AbstractConfiguration& c) { c.setString(key, value); });
}

void FileSetting::setInt32(const std::string& key, const int& value)
{
    write([&](Poco::Util::AbstractConfiguration& c) { c.setInt(key, value); });
}

void FileSetting::setInt64(const std::string& key, const long long& value)
{
    write([&](Poco::Util::AbstractConfiguration& c) { c.setInt64(key, value); });
}

void FileSetting::setUInt32(const std::string&, const unsigned int&) {}
void FileSetting::setUInt64(const std::string&, const unsigned long long&) {}

void FileSetting::setDouble(const std::string& key, const double& value)
{
    write([&](Poco::Util::AbstractConfiguration& c) { c.setDouble(key, value); });
}

void FileSetting::setBool(const std::string& key, bool value)
{
    write([&](Poco::Util::AbstractConfiguration& c) { c.setBool(key, value); });
}

void FileSetting::setEnum(const std::string&, const int&) {}

// The table is flat: there are no nested, repeated or positioned settings, so lookups give null or
// zero and changes are refused or ignored.
std::shared_ptr<ISettings> FileSetting::getElem(const std::string&, bool) { return {}; }
std::shared_ptr<ISettings> FileSetting::addElem(const std::string&) { return {}; }
bool FileSetting::removeElem(const std::string&) { return false; }
bool FileSetting::isRepeated(const std::string&) const { return false; }
std::size_t FileSetting::getRepeatedElemCount(const std::string&) { return 0; }
std::shared_ptr<ISettings> FileSetting::getRepeatedElem(const std::string&, unsigned long) { return {}; }
std::shared_ptr<ISettings> FileSetting::addRepeatedElem(const std::string&) { return {}; }
bool FileSetting::removeLastRepeatedElem(const std::string&) { return false; }
bool FileSetting::swapRepeatedElem(const std::string&, int, int) { return false; }
std::shared_ptr<ISettings> FileSetting::getSettingByPos(int) { return {}; }
void FileSetting::setSettingByPos(std::shared_ptr<ISettings>, int) {}
std::size_t FileSetting::getSettingsCount() { return 0; }
// Says yes for any key, set or not; isFilled tells whether the file has it.
bool FileSetting::hasKey(const std::string&) const { return true; }
void FileSetting::remove(const std::string&) {}
std::string FileSetting::toString() { return {}; }
void FileSetting::toString(std::string&) {}
bool FileSetting::fromString(const std::string&) { return true; }

} // namespace VELTRA
