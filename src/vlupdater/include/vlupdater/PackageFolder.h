#pragma once
// Where the packages of one run are downloaded: a folder of its own, made with a unique
// name and mode 0700 inside the download folder, so that only the user the updater runs
// as can put or change a file between its verification and its installation. A manifest's
// file name is used only as one plain name inside it. The folder is removed with all it
// holds when the object goes: after the run, and at once when a pass fails; a run ended
// by a signal has it removed by UpdaterTermination.
//
// A folder in use is locked (flock on the folder) for its whole life, so a run that was
// killed leaves an unlocked folder behind, which the next run of the same user removes
// at its start (RemoveStale). Making a folder and looking for stale ones lock the
// download folder, so no run ever takes another's fresh folder for a stale one.
#include <string>

namespace VlUpdater {

class PackageFolder {
public:
    // Makes the run's folder inside `downloadFolder`, which must exist (see
    // PrepareDownloadFolder). Throws Poco::CreateFileException when it cannot.
    explicit PackageFolder(const std::string& downloadFolder);
    ~PackageFolder();
    PackageFolder(const PackageFolder&) = delete;
    PackageFolder& operator=(const PackageFolder&) = delete;

    const std::string& path() const { return m_path; }
    // The path of `fileName` inside the folder; Update::Exception::XmlParseException
    // unless it is a plain name.
    std::string PathFor(const std::string& fileName) const;
    // Removes the folder and everything in it (also done by the destructor).
    void Remove();

    // Removes every "run-" folder of this user inside `downloadFolder` that no run holds;
    // the number removed. Nothing when the download folder is missing or another user's.
    static int RemoveStale(const std::string& downloadFolder);

    // Not empty, not "." or "..", no "/" and no control character.
    static bool IsPlainName(const std::string& name);
    // Makes `folder` a folder of this user with mode 0700: created with its missing
    // parents when nothing is there; something that is no folder (a symbolic link
    // included, which is not followed) is removed first. A folder of another user is
    // refused (Poco::FileAccessDeniedException).
    static void PrepareDownloadFolder(const std::string& folder);

private:
    std::string m_path;
    int m_lock = -1;
};

} // namespace VlUpdater
