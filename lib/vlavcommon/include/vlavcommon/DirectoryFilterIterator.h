#pragma once
// Walks a folder tree depth-first (a folder before its contents) and hands out
// one path at a time of the entries that pass the filter. Single use.
//
//     VELTRA::DirectoryFilterIterator it(root, 0x10A, VELTRA::DirectoryFilterIterator::Subdirectories);
//     while (it.hasNext())
//         scan(it.next());
#include "vlavcommon/VLFlags.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <deque>
#include <memory>
#include <set>
#include <string>

namespace VELTRA {

class DirectoryFilterIterator {
public:
    // Which entries are handed out (two bits also steer the descent).
    enum Filter {
        Dirs = 0x1,             // folders
        Files = 0x2,            // regular files
        Drives = 0x4,           // part of the default; not used
        NoSymLinks = 0x8,       // never symbolic links
        Hidden = 0x100,         // names beginning with "." too, and descend into hidden folders
        System = 0x200,         // sockets, pipes, devices too
        AllDirs = 0x400,        // folders (as Dirs), and descend into hidden folders
        CaseInsensitive = 0x800, // excluded paths also match as a prefix ignoring case
        LocalOnly = 0x1000,     // only entries and folders on a local file system
    };
    enum IteratorFlag {
        FollowSymlinks = 0x1, // descend through symbolic links to folders
        Subdirectories = 0x2, // descend at all
    };
    using Filters = VLFlags<Filter>;
    using IteratorFlags = VLFlags<IteratorFlag>;

    static constexpr int DefaultFilter = Dirs | Files | Drives;

    // Each constructor opens the root folder (throwing the file system's
    // Poco exception when it cannot) and looks ahead for the first match.
    DirectoryFilterIterator(const Poco::Path& root, IteratorFlags flags);
    // A filter of -1 counts as the default.
    DirectoryFilterIterator(const std::string& root, Filters filter, IteratorFlags flags);
    // Folders matching one of `excluded` are not entered (files are never
    // compared with it).
    DirectoryFilterIterator(const std::string& root, Filters filter, const std::set<std::string>& excluded,
                            IteratorFlags flags);

    DirectoryFilterIterator(const DirectoryFilterIterator&) = delete;
    DirectoryFilterIterator& operator=(const DirectoryFilterIterator&) = delete;

    bool hasNext() const;
    // The path of the next matching entry; empty once the walk is over.
    std::string next();

    std::string fileName() const;
    std::string filePath() const;
    const Poco::File& file() const;
    std::string path() const;

    // Whether to descend into `entry` (pushes a reader over it when so).
    bool FileEntryMatch(const Poco::File& entry);
    // Whether to hand out `entry`.
    bool FileFilterMatch(const Poco::File& entry) const;

private:
    void start();
    std::string advance();
    bool excludedFolder(const std::string& entryPath);

    Poco::Path m_root;
    std::set<std::string> m_excluded;
    Filters m_filter;
    IteratorFlags m_flags;
    std::deque<std::shared_ptr<Poco::DirectoryIterator>> m_stack;
    Poco::File m_current;
    Poco::File m_lookahead;
    // Folders entered while links are followed, by their resolved path, so a
    // link back into an ancestor cannot make the walk endless.
    std::set<std::string> m_visited;
};

} // namespace VELTRA
