/*
 * Knows which paths hold the product's own state: databases, settings, keys, job lists, logs, pid
 * files and quarantine entries. The constructor sorts fixed file names and name patterns into a
 * table keyed by resolved folder, and Holds answers from that table without touching the disk.
 * Present instead builds the lists afresh and returns the paths that exist now. Because folders
 * are resolved once, at construction, a link changed later is not noticed by an existing object.
 */
#include "vlavcommon/ProductStateFiles.h"

#include "vlavcommon/ProgramInfo.h"
#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <exception>

#include <dirent.h>
#include <sys/stat.h>

namespace Veltra {

namespace {

// Databases, each with the journal files SQLite keeps beside it.
const char* const Databases[] = {"/usr/local/share/ScanReport.db", "/usr/local/share/lightagent.db",
                                 "/usr/local/share/.vlscancache.db"};
const char* const JournalSuffixes[] = {"", "-wal", "-shm", "-journal"};
// Settings and keys, job lists and the pid files ProgramInfo does not name.
const char* const OtherFiles[] = {
    "/etc/veltra/avclient.properties",     "/etc/veltra/vlav.ini",
    "/etc/veltra/esclientd.ini",           "/etc/veltra/Veltra RTP Service.ini",
    "/etc/veltra/b2bclient.ini",           "/etc/veltra/hqs.cfg",
    "/etc/veltra/vlavupdate.properties",   "/etc/veltra/vlicap.cfg",
    "/etc/veltra/amavis/hqs.cfg",          "/etc/veltra/codesigning.table",
    "/etc/veltra/credential.key",          "/etc/veltra/remotescan.key",
    "/etc/veltra/B2BPgmUpdate.cfg",        "/etc/veltra/RetailPgmUpdate.cfg",
    "/etc/veltra/uninstall.cfg",           "/etc/veltra/pgm-update-status.cfg",
    "/etc/veltra/offline-machine.cfg",     "/etc/veltra/offline-pgmupdate.cfg",
    "/etc/veltra/offline-soa.cfg",         "/etc/veltra/offline-sod.cfg",
    "/etc/veltra/offline-stable.cfg",      "/etc/veltra/offline-update.cfg",
    "/var/log/veltra/vlav.ini",            "/var/log/veltra/job.lst",
    "/var/log/veltra/local_job.lst",       "/var/log/veltra/file_action_job.lst",
    "/var/run/vlavserver.pid",             "/var/run/veltra/vlupdater.pid",
};

// What ReplaceFile appends to a file's name for its temporary: ".tmp" and six letters or
// digits.
constexpr std::size_t TemporarySuffixLength = 10;
constexpr std::size_t DigestLength = 32;
constexpr std::size_t HiddenSuffixLength = 8;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }
// The size check comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// False when nothing is left from the given position on, so an empty tail never passes.
bool AllOf(const std::string& text, std::size_t from, bool (*accept)(char))
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (!accept(text[i]))
            return false;
    return from < text.size();
}

bool IsDigest(const std::string& name) { return name.size() == DigestLength && AllOf(name, 0, IsLowerHex); }

bool IsLogName(const std::string& name)
{
    // The bare name ".log" does not count; something must stand before the ending.
    if (name.size() > 4 && EndsWith(name, ".log"))
        return true;
    // Rotated logs: in "a.log.12" the match is at 1, so the digits are checked from 6 on. "a.log."
    // and "a.log.1.gz" are refused.
    const std::size_t archive = name.rfind(".log.");
    if (archive != std::string::npos && archive > 0 &&
        AllOf(name, archive + 5, [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return (StartsWith(name, "report-") && EndsWith(name, ".lst")) || StartsWith(name, "unreadable-report-");
}

// A content file, its information file, a restore's temporary, and the hidden files the
// quarantine writes and renames into place (also those of a disinfection copy).
bool IsQuarantineEntryName(const std::string& name)
{
    if (IsDigest(name))
        return true;
    if (name.size() == DigestLength + 4 && (EndsWith(name, ".ifo") || EndsWith(name, ".tmp")))
        return IsDigest(name.substr(0, DigestLength));
    // The shortest hidden name is a dot, one character, a dot and the eight-character suffix, 11
    // in all. Anything shorter is refused here, which also keeps the unsigned arithmetic below
    // from wrapping.
    if (name.size() < 2 + HiddenSuffixLength + 1 || name.front() != '.')
        return false;
    // For ".cure.Ab3dE9xZ", 14 characters long, dot is 5, the suffix starts at 6 and the stem is
    // "cure".
    const std::size_t dot = name.size() - HiddenSuffixLength - 1;
    if (name[dot] != '.' || !AllOf(name, dot + 1, IsLetterOrDigit))
        return false;
    const std::string stem = name.substr(1, dot - 1);
    return stem == "cure" || IsDigest(stem) ||
           (stem.size() == DigestLength + 4 && EndsWith(stem, ".ifo") && IsDigest(stem.substr(0, DigestLength)));
}

// "/a//b/" as "/a/b"; the root as "".
std::string Lexical(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

// The folder as the kernel names what lies in it: the longest part of it that exists
// resolved, the rest appended as it stands.
std::string Resolved(const std::string& folder)
{
    const std::string lexical = Lexical(folder);
    std::string head = lexical;
    std::string rest;
    for (;;) {
        char resolved[PATH_MAX];
        // Each failure moves the last part from head to rest. If only "/a/link" exists and leads
        // to "/b", "/a/link/x/y" fails twice, rest grows to "/x/y" and the result is "/b/x/y". An
        // emptied head stands for the root, which Lexical turns into "" so that no double slash
        // arises.
        if (::realpath(head.empty() ? "/" : head.c_str(), resolved)) {
            std::string out = Lexical(resolved);
            return out + rest;
        }
        const std::size_t slash = head.rfind('/');
        // A relative path of which no part resolves is returned in its cleaned form.
        if (slash == std::string::npos)
            return lexical;
        rest = head.substr(slash) + rest;
        head.resize(slash);
    }
}

void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The scan cache the shared profile names, when it names one.
std::string ConfiguredScanCache()
{
    // A missing or unreadable profile is treated like one without the key, so the remaining list
    // can still be built.
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> profile(
            new Poco::Util::PropertyFileConfiguration(SystemPath("/etc/veltra/vlav.ini")));
        return profile->getString("ScanCacheClient.DataBase", "");
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

ProductStateFiles::ProductStateFiles() : ProductStateFiles(Files(), Folders()) {}

ProductStateFiles::ProductStateFiles(const std::vector<std::string>& files, const std::vector<NamedFolder>& folders)
{
    for (const auto& file : files) {
        std::string folder;
        std::string name;
        // An empty path or the root leaves no name and is skipped.
        SplitPath(Lexical(file), folder, name);
        if (!name.empty())
            FolderOf(folder).files.insert(name);
    }
    // Folders that resolve to the same place share one entry, so a folder can have both listed
    // files and a name pattern. The names of a later folder replace those of an earlier one.
    for (const auto& named : folders)
        FolderOf(named.folder).names = named.names;
}

ProductStateFiles::Folder& ProductStateFiles::FolderOf(const std::string& path) { return m_folders[Resolved(path)]; }

std::vector<std::string> ProductStateFiles::Files()
{
    std::vector<std::string> files;
    std::vector<std::string> databases;
    for (const char* database : Databases)
        databases.push_back(SystemPath(database));
    const std::string scanCache = ConfiguredScanCache();
    // Only an absolute path is taken, and it is used as configured, without SystemPath. If it
    // repeats a built-in database, the list holds those paths twice.
    if (!scanCache.empty() && scanCache.front() == '/')
        databases.push_back(scanCache);
    for (const auto& database : databases)
        for (const char* suffix : JournalSuffixes)
            files.push_back(database + suffix);
    for (const char* file : OtherFiles)
        files.push_back(SystemPath(file));
    for (const auto& pid : {ProgramInfo::VlavclientdPidPath(), ProgramInfo::VeltraRtpServicePidPath(),
                            ProgramInfo::Vlb2bclientdPidPath(), ProgramInfo::VlavupdatePidPath()})
        if (!pid.toString().empty())
            files.push_back(pid.toString());
    return files;
}

std::vector<ProductStateFiles::NamedFolder> ProductStateFiles::Folders()
{
    return {{SystemPath("/var/log/veltra"), Names::Logs},
            {SystemPath("/etc/veltra"), Names::Profiles},
            {SystemPath("/private/var/veltra/qpath"), Names::QuarantineEntries}};
}

bool ProductStateFiles::IsNamed(Names names, const std::string& name)
{
    switch (names) {
    case Names::Logs: return IsLogName(name);
    // Matches anywhere in the name, so "a.profile.bak" counts too.
    case Names::Profiles: return name.find(".profile") != std::string::npos;
    case Names::QuarantineEntries: return IsQuarantineEntryName(name);
    }
    return false;
}

// The path must be spelled as the kernel names it, with links resolved and no doubled slashes,
// because the folder is looked up as plain text against resolved keys.
bool ProductStateFiles::Holds(const std::string& path) const
{
    std::string folderPath;
    std::string name;
    SplitPath(path, folderPath, name);
    const auto found = m_folders.find(folderPath);
    if (name.empty() || found == m_folders.end())
        return false;
    const Folder& folder = found->second;
    if (folder.files.count(name) != 0 || (folder.names && IsNamed(*folder.names, name)))
        return true;
    // For names shorter than the suffix this wraps, so it is used only after the size check in the
    // same expression. "vlav.ini.tmpAb12Cd" has 18 characters: stem is 8, ".tmp" is found there,
    // and "vlav.ini" must be a listed file. Temporaries of names known only by pattern are not
    // matched here.
    const std::size_t stem = name.size() - TemporarySuffixLength;
    return name.size() > TemporarySuffixLength && name.compare(stem, 4, ".tmp") == 0 &&
           AllOf(name.substr(stem + 4), 0, IsLetterOrDigit) && folder.files.count(name.substr(0, stem)) != 0;
}

// The forms select only which folders are searched by pattern; the listed files are checked
// whatever forms holds.
std::vector<std::string> ProductStateFiles::Present(const std::set<Names>& forms)
{
    std::vector<std::string> present;
    struct stat status;
    // lstat looks at the entry itself, so a link counts as present even when its target is gone.
    for (const auto& file : Files())
        if (::lstat(file.c_str(), &status) == 0)
            present.push_back(file);
    for (const auto& folder : Folders()) {
        if (forms.count(folder.names) == 0)
            continue;
        DIR* dir = ::opendir(folder.folder.c_str());
        // A folder that cannot be opened adds nothing and does not stop the others.
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && IsNamed(folder.names, name))
                present.push_back(folder.folder + "/" + name);
        }
        ::closedir(dir);
    }
    return present;
}

} // namespace Veltra
