#pragma once
// The product's own state files: the report database, the client-key database and the
// scan cache with their journal files, the settings and key files, the job lists, the pid
// files, the logs and report pages, the scan profiles and the quarantine's entries and
// temporaries. Users can put text of their choosing into several of them (a path in a
// report row, a file name in a log line or a quarantine entry's information), so the
// product must never turn on them: on-access protection never denies them to anybody (the
// daemons open them, and the GUI and the command-line client read some as the user), and
// the product's own scans and file actions never act on them (a detection inside one is
// reported like any other, with no action).
//
// They are matched as exact files, never by a parent folder: the databases lie in
// "/usr/local/share", which holds other software's files. Where names vary (log archives,
// report pages, profiles, quarantine entries) a file counts when its name has the form the
// product gives it and it lies directly in the product's own folder for it. A settings
// file's temporary (its name, ".tmp" and six letters or digits, as the product writes
// settings) counts with it. Every path carries the installation root. The product writes
// all of them as root: the callers take only a file of root's for one of them, as a file
// a user made under such a name in a folder he may write is his.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Veltra {

class ProductStateFiles {
public:
    // The forms of names that mark a file in one of the product's folders.
    enum class Names {
        Logs,              // "*.log", "*.log.<n>", report pages "report-*.lst", "unreadable-report-*"
        Profiles,          // scan profiles, "*.profile*"
        QuarantineEntries, // 32 hexadecimal digits, with ".ifo" or ".tmp", and the hidden temporaries
    };
    struct NamedFolder {
        std::string folder;
        Names names;
    };

    // The installation's files and folders (Files, Folders), their folders resolved now.
    ProductStateFiles();
    // Exactly these.
    ProductStateFiles(const std::vector<std::string>& files, const std::vector<NamedFolder>& folders);

    // The exact files, the installation root applied.
    static std::vector<std::string> Files();
    // The product's folders in which names mark its files.
    static std::vector<NamedFolder> Folders();
    static bool IsNamed(Names names, const std::string& name);

    // Whether `path` names one of them. The path is absolute and holds no link, "." or
    // ".." (as the kernel names an opened file); the folders were resolved when the object
    // was made, so a link on the configured way (the root, "/var/run") does not matter.
    bool Holds(const std::string& path) const;

    // The installation's that exist now: each exact file (Files) and every file of the
    // folders (Folders) of these forms whose name marks it, by the paths that lead there,
    // for a check by device and inode. Nothing is resolved.
    static std::vector<std::string> Present(const std::set<Names>& forms);

private:
    struct Folder {
        std::set<std::string> files;
        std::optional<Names> names;
    };
    Folder& FolderOf(const std::string& path);

    std::map<std::string, Folder> m_folders; // by resolved path, without a trailing "/"
};

} // namespace Veltra
