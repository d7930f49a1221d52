#pragma once
// The modes of the quarantine folder and its files. Everyone may list the folder (0755)
// and read the information files (0644): the GUI's quarantine page reads them as the
// desktop user, and every action on an entry still goes through the client daemon's
// rights checks. The content files (the scrambled original bytes) and the temporary
// files of unfinished writes are root's alone (0600). Installations of older versions
// made the folder 0700, which left the page empty for everyone but root.
#include <string>

namespace VELTRA {

class QuarantineModes {
public:
    static constexpr unsigned FolderMode = 0755;
    static constexpr unsigned InformationMode = 0644;
    static constexpr unsigned ContentMode = 0600;

    // Sets a 0700 folder to 0755 (another mode is the administrator's choice and stays)
    // and gives every regular file in it its mode: "<name>.ifo" the information mode,
    // everything else (content files, hidden temporary files) the content mode. Links and
    // other kinds of entries are left alone and never followed. A missing folder is no
    // error. Returns the number of folders and files whose mode changed, -1 when the
    // folder exists but cannot be read.
    static int Apply(const std::string& folder);

    // The mode a regular file named `name` keeps in the folder.
    static unsigned FileMode(const std::string& name);
};

} // namespace VELTRA
