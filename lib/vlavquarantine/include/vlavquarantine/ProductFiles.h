#pragma once
// The installation's own program, engine and signature files, and its state files
// (Veltra::ProductStateFiles: databases and their journals, settings and keys, job lists,
// pid files, logs). A file action is never applied to them: a scan of the whole machine
// that meets an engine library, a signature file or the report database (whose rows hold
// what users wrote) reports it like any other file (a tampered product file is still
// seen), but the product does not quarantine, delete or disinfect its own parts. The files
// and folders are known by their identity (device and inode), taken when the object is
// made, and a file counts as one of them when it is one of the files or lies anywhere
// below one of the folders, however the path that led to it was written. The state files
// count only as files (the folders they lie in hold other software's files too) and only
// as root's.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace VELTRA {

class ProductFiles {
public:
    // The installed ones (InstalledPaths), the state files there are now and `more`
    // (such as the quarantine folder).
    explicit ProductFiles(const std::vector<std::string>& more = {});
    // Exactly these paths; a path that does not exist is left out.
    static ProductFiles Of(const std::vector<std::string>& paths);

    // Below the installation root: the program folders and files, the engines'
    // signature folders, the engine libraries and signature folders the shared profile
    // names ("*.LibPath", "*.DBPath") and the running program itself.
    static std::vector<std::string> InstalledPaths();

    // Whether the file with this status, opened in the folder `folderFd`, is one of them.
    bool Holds(int folderFd, const struct stat& file) const;

private:
    struct Empty {};
    explicit ProductFiles(Empty) {}
    void Add(const std::string& path);
    // A file of root's, also when a folder stands there now.
    void AddFile(const std::string& path);

    using Identity = std::pair<dev_t, ino_t>;
    std::set<Identity> m_folders;
    std::set<Identity> m_files;
};

} // namespace VELTRA
