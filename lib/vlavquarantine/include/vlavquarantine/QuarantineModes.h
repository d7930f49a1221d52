#pragma once
// The modes of the quarantine folder and its files. Everyone may list the folder (0755):
// the GUI's quarantine page lists it as the desktop user (an entry's name is a digest of
// the profile or job id and the original path). An information file is root's, 0600,
// and readable by the user who owned the quarantined file besides root
// (InformationAccess): the page shows a user his own entries, root all. The content files
// (the scrambled original bytes) and the temporary files of unfinished writes are root's
// alone (0600). Installations of older versions made the folder 0700, which left the page
// empty for everyone but root, and later every information file readable by everyone.
#include <string>

namespace VELTRA {

class QuarantineModes {
public:
    static constexpr unsigned FolderMode = 0755;
    static constexpr unsigned ContentMode = 0600;

    // Sets a 0700 folder to 0755 (another mode is the administrator's choice and stays),
    // gives every information file ("<name>.ifo") the access of InformationAccess for the
    // former owner it records, and every other regular file (content files, hidden
    // temporary files) the content mode. Links and other kinds of entries are left alone
    // and never followed. A missing folder is no error. Returns the number of folders and
    // files whose mode or access changed, -1 when the folder exists but cannot be read.
    static int Apply(const std::string& folder);

    // Whether a regular file named `name` in the folder is an information file.
    static bool IsInformationFile(const std::string& name);
};

} // namespace VELTRA
