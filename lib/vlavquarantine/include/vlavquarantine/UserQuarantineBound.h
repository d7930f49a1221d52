#pragma once
// How much the quarantine entries a user other than root asks for may take together. His
// request would otherwise copy into root's folder whatever he may write, once per name:
// twenty hard links of one 50 MB file of his are twenty copies, 1000 MB, while his own
// use stays 50 MB. An entry counts against the user who asked for it, and who that was
// follows from the id it was quarantined under (its "ProfileID": the job or history of
// the request): the owner the daemon's job-owner records give that id. The "UserID" of
// the information file is the quarantined file's owner, who need not have asked.
//
// What an entry takes: its content file's size rounded up to whole blocks of BlockBytes,
// and one block for its information file, so that empty files make no entries for free.
// Root's quarantines, and those of on-access protection (root's), are not bounded.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <sys/types.h>

namespace VELTRA {

class UserQuarantineBound {
public:
    // The owner of an entry's id (0: root, also for an id nobody owns).
    using OwnerOf = std::function<uid_t(const std::string& id)>;

    // The key of "avclient.properties" and its default, in MiB: what a user's own
    // detections take fits (thousands of samples of some hundred KB, or a few infected
    // installers or archives of some hundred MB), while one user cannot put more than
    // that of copies on root's disk (/var, often small), however many names he gives one
    // file.
    static constexpr const char* MegabytesKey = "MaxQuarantineMegabytesPerUser";
    static constexpr uint64_t Megabytes = 1024;
    static constexpr uint64_t BlockBytes = 4096;

    UserQuarantineBound(uint64_t maxBytes, OwnerOf ownerOf);

    uint64_t MaxBytes() const { return m_maxBytes; }
    uid_t Owner(const std::string& id) const;

    // What one entry with content of `contentBytes` takes.
    static uint64_t EntryBytes(uint64_t contentBytes);
    // What the entries in `folder` (ending in "/") that count against `uid` take, all but
    // the entry whose content file is named `except` (the one a new entry replaces).
    uint64_t Taken(const std::string& folder, uid_t uid, const std::string& except) const;
    // The most content bytes one more entry may have besides entries that take `taken`
    // (0 also when not even an empty one fits: ask EntryBytes first).
    uint64_t ContentRoom(uint64_t taken) const;

    // Held while a user's entry is checked against the bound and written: one user's
    // quarantines, asked side by side, follow one another, so that no two find room for
    // the same bytes.
    static std::unique_lock<std::mutex> Serialise(uid_t uid);

private:
    uint64_t m_maxBytes;
    OwnerOf m_ownerOf;
};

} // namespace VELTRA
