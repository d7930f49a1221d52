/*
 * Walks a folder tree depth first and hands out the paths that pass a filter. A stack holds one
 * open directory iterator for each folder being read, and advance() works on the top one. Each
 * entry is put to two separate questions: FileEntryMatch() decides whether to descend into it,
 * FileFilterMatch() whether to report it. The walk runs one entry ahead: the constructor finds the
 * first match, and each next() returns the match found before while looking for another, so
 * hasNext() only has to look at the stack.
 */
#include "vlavcommon/DirectoryFilterIterator.h"

#include "vlutil/FileSystemDetect.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace VELTRA {

namespace {

// A default-constructed iterator is POCO's end marker; reaching it means the folder is used up.
const Poco::DirectoryIterator EndOfFolder;

// The path made absolute, a relative one taken relative to "/".
std::string absoluteText(const std::string& text)
{
    Poco::Path path(text);
    path.makeAbsolute(Poco::Path("/"));
    return path.toString();
}

// Whether the excluded path ends at a component boundary of `entry` when it
// occurs at `at`: at the end of the entry, before a "/", or because the
// excluded text itself ends with "/". Without this, excluding "/data/tmp"
// would also prune "/data/tmp2" and leave everything below it unscanned.
bool endsAtBoundary(const std::string& entry, const std::string& excluded, std::string::size_type at)
{
    // Callers pass a place where the whole excluded text was found, so `end` is at most the
    // entry's size, and the test for equality has to come before entry[end] is read.
    const std::string::size_type end = at + excluded.size();
    return end == entry.size() || entry[end] == '/' || (!excluded.empty() && excluded.back() == '/');
}

bool occursWithin(const std::string& entry, const std::string& excluded)
{
    if (excluded.empty())
        return false;
    // A hit that fails the boundary test does not end the search: for "/tmp" in "/tmp2/tmp" the
    // hit at 0 is followed by "2", but the one at 5 ends the entry and counts.
    for (std::string::size_type at = entry.find(excluded); at != std::string::npos; at = entry.find(excluded, at + 1))
        if (endsAtBoundary(entry, excluded, at))
            return true;
    return false;
}

bool beginsWithIgnoringCase(const std::string& entry, const std::string& excluded)
{
    if (excluded.empty() || entry.size() < excluded.size())
        return false;
    return Poco::icompare(entry.substr(0, excluded.size()), excluded) == 0 && endsAtBoundary(entry, excluded, 0);
}

std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

} // namespace

DirectoryFilterIterator::DirectoryFilterIterator(const Poco::Path& root, IteratorFlags flags)
    : m_root(root), m_filter(DefaultFilter), m_flags(flags)
{
    start();
}

// A filter value of -1 stands for DefaultFilter here.
DirectoryFilterIterator::DirectoryFilterIterator(const std::string& root, Filters filter, IteratorFlags flags)
    : m_root(root), m_filter(filter.value() == -1 ? Filters(DefaultFilter) : filter), m_flags(flags)
{
    start();
}

DirectoryFilterIterator::DirectoryFilterIterator(const std::string& root, Filters filter,
                                                 const std::set<std::string>& excluded, IteratorFlags flags)
    : m_root(root), m_excluded(excluded), m_filter(filter), m_flags(flags)
{
    start();
}

void DirectoryFilterIterator::start()
{
    // Nothing is caught here, so an exception from opening the root leaves the constructor.
    m_stack.push_back(std::make_shared<Poco::DirectoryIterator>(m_root));
    // The root is recorded before the walk begins, or a link leading back to it would have it
    // walked a second time.
    if (m_flags.testFlag(FollowSymlinks))
        m_visited.insert(resolved(m_root.toString()));
    advance();
}

bool DirectoryFilterIterator::hasNext() const { return !m_stack.empty(); }

std::string DirectoryFilterIterator::next() { return advance(); }

std::string DirectoryFilterIterator::advance()
{
    while (!m_stack.empty()) {
        std::shared_ptr<Poco::DirectoryIterator> folder = m_stack.back();
        if (*folder == EndOfFolder) {
            m_stack.pop_back();
            continue;
        }
        try {
            // The path is copied and the iterator moved on before the entry is examined. An
            // exception further down then costs only this entry; without the early step the loop
            // would meet it again forever.
            const Poco::File entry(folder->path());
            try {
                ++(*folder);
            } catch (const Poco::Exception&) {
                // The rest of this folder cannot be read: leave it.
                m_stack.erase(std::find(m_stack.begin(), m_stack.end(), folder));
            }
            // The result is not needed: a folder may be walked without being reported, or reported
            // without being walked. A folder pushed here is read from the next round on, so it
            // comes before its contents.
            FileEntryMatch(entry);
            if (FileFilterMatch(entry)) {
                m_current = m_lookahead;
                m_lookahead = entry;
                return m_current.path();
            }
        } catch (const Poco::Exception&) {
            // An entry that vanished or cannot be examined is skipped.
        } catch (const std::exception&) {
        }
    }
    // The walk is over: the last match found is handed out, and the stack is now empty, so
    // hasNext() turns false.
    m_current = m_lookahead;
    m_lookahead = Poco::File();
    return m_current.path();
}

bool DirectoryFilterIterator::excludedFolder(const std::string& entryPath)
{
    const std::string entry = absoluteText(entryPath);
    for (auto it = m_excluded.begin(); it != m_excluded.end(); ++it) {
        // An empty text would turn into "/" and prune the whole walk.
        if (it->empty())
            continue;
        const std::string excluded = absoluteText(*it);
        const bool match = occursWithin(entry, excluded) ||
                           (m_filter.testFlag(CaseInsensitive) && beginsWithIgnoringCase(entry, excluded));
        if (match) {
            // This may remove the very element `it` points to, so the loop must not go on after
            // it.
            m_excluded.erase(entryPath); // a pruned folder is not met again
            return true;
        }
    }
    return false;
}

bool DirectoryFilterIterator::FileEntryMatch(const Poco::File& entry)
{
    const std::string entryPath = entry.path();
    if (entryPath.empty() || !m_flags.testFlag(Subdirectories))
        return false;
    if (!entry.exists() || !entry.isDirectory() || !entry.canRead())
        return false;
    if (m_filter.testFlag(LocalOnly) && !FileSystemDetect(entryPath).isLocalPath())
        return false;
    if (!m_excluded.empty() && excludedFolder(entryPath))
        return false;
    // isDirectory() follows links, so a link to a folder gets this far and has to be stopped here.
    if (!m_flags.testFlag(FollowSymlinks) && entry.isLink())
        return false;
    if (!m_filter.testFlag(Hidden) && !m_filter.testFlag(AllDirs) && entry.isHidden())
        return false;
    // Comes after the other tests, so a folder refused under one path can still be walked through
    // another. With "/a/b" linking to "/a", the key is "/a", already visited, and the loop is cut.
    if (m_flags.testFlag(FollowSymlinks)) {
        const std::string key = resolved(entryPath);
        if (m_visited.count(key))
            return false;
        m_visited.insert(key);
    }
    m_stack.push_back(std::make_shared<Poco::DirectoryIterator>(entry));
    return true;
}

bool DirectoryFilterIterator::FileFilterMatch(const Poco::File& entry) const
{
    if (!entry.exists())
        return false;
    if (m_filter.testFlag(LocalOnly) && !FileSystemDetect(entry.path()).isLocalPath())
        return false;
    const bool isLink = entry.isLink();
    if (m_filter.testFlag(NoSymLinks) && isLink)
        return false;
    // AllDirs does not help here as it does for descending: with AllDirs but not Hidden,
    // "/data/.x" is walked while the folder itself is not reported.
    if (!m_filter.testFlag(Hidden) && entry.isHidden())
        return false;
    const bool isFolder = entry.isDirectory();
    const bool isRegular = entry.isFile();
    if (!m_filter.testFlag(System) && !isRegular && !isFolder && !isLink)
        return false;
    if (!m_filter.testFlag(Dirs) && !m_filter.testFlag(AllDirs) && isFolder)
        return false;
    if (!m_filter.testFlag(Files) && isRegular)
        return false;
    return true;
}

std::string DirectoryFilterIterator::fileName() const { return Poco::Path(m_current.path()).getFileName(); }

std::string DirectoryFilterIterator::filePath() const { return m_current.path(); }

// The reference is to the current entry, which the following next() overwrites.
const Poco::File& DirectoryFilterIterator::file() const { return m_current; }

std::string DirectoryFilterIterator::path() const { return m_root.toString(); }

} // namespace VELTRA
