/*
 * Limits how much quarantine space one user's entries may take. Taken adds up the entries already
 * present, ContentRoom turns that sum into the largest content that still fits, and both count in
 * whole blocks plus one extra block for each entry. Serialise gives a lock per user, so that a
 * caller can hold it from measuring until the new entry is stored.
 */
#include "vlavquarantine/UserQuarantineBound.h"

#include "FileDescriptor.h"
#include "InformationText.h"
#include "QuarantineFolder.h"

#include "vlavquarantine/QuarantineModes.h"

#include <map>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

const std::string InfoSuffix = ".ifo";

uint64_t RoundedUp(uint64_t bytes)
{
    // Any remainder costs a full block: with blocks of 4096 bytes, 5000 becomes 8192, while 4096
    // and 0 stay as they are.
    const uint64_t blocks = bytes / UserQuarantineBound::BlockBytes + (bytes % UserQuarantineBound::BlockBytes ? 1 : 0);
    return blocks * UserQuarantineBound::BlockBytes;
}

struct ListingCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace

UserQuarantineBound::UserQuarantineBound(uint64_t maxBytes, OwnerOf ownerOf)
    : m_maxBytes(maxBytes), m_ownerOf(std::move(ownerOf))
{
}

uid_t UserQuarantineBound::Owner(const std::string& id) const { return m_ownerOf ? m_ownerOf(id) : 0; }

uint64_t UserQuarantineBound::EntryBytes(uint64_t contentBytes) { return RoundedUp(contentBytes) + BlockBytes; }

uint64_t UserQuarantineBound::ContentRoom(uint64_t taken) const
{
    // Checked first because the unsigned subtraction below would wrap round to a huge number.
    if (taken + BlockBytes > m_maxBytes)
        return 0;
    // Whole blocks: a content of up to this many bytes takes no more than is left.
    const uint64_t left = m_maxBytes - taken - BlockBytes;
    // With a limit of 10 blocks and 4 taken, 5 remain for content; EntryBytes then gives 6, which
    // fills the limit exactly.
    return left - left % BlockBytes;
}

uint64_t UserQuarantineBound::Taken(const std::string& path, uid_t uid, const std::string& except) const
{
    const QuarantineFolder folder(path);
    if (!folder)
        return 0;
    // The listing takes over its descriptor and closes it, so it gets a duplicate and the folder
    // keeps its own for the lookups below. If fdopendir fails, the duplicate still has to be
    // closed here.
    const int copy = ::dup(folder.fd());
    std::unique_ptr<DIR, ListingCloser> listing(copy >= 0 ? ::fdopendir(copy) : nullptr);
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return 0;
    }
    // Many entries share an id (a scan's detections): each id is looked up once.
    std::map<std::string, bool> his;
    uint64_t taken = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (!QuarantineModes::IsInformationFile(name))
            continue;
        const std::string content = name.substr(0, name.size() - InfoSuffix.size());
        struct stat status {};
        std::string text;
        // Entries count only when the content is a regular file and its information can be read;
        // the one named by except is left out of the sum.
        if (content == except || !folder.Status(content, status) || !S_ISREG(status.st_mode) ||
            !folder.Read(name, text, InfoFileLimit))
            continue;
        // Read and parsed as the store reads it: 17 to 25 us an entry.
        const std::string id = Summarise(text).profileId;
        auto known = his.find(id);
        if (known == his.end())
            known = his.emplace(id, Owner(id) == uid).first;
        if (known->second)
            taken += EntryBytes(static_cast<uint64_t>(status.st_size));
    }
    return taken;
}

std::unique_lock<std::mutex> UserQuarantineBound::Serialise(uid_t uid)
{
    // Slots are never removed, so the pointer to a user's mutex stays valid after guard is
    // released. Waiting happens outside guard, so one busy user does not hold up the others. A
    // thread must not ask twice for the same user while still holding the lock.
    static std::mutex guard;
    static std::map<uid_t, std::unique_ptr<std::mutex>> users;
    std::mutex* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(guard);
        auto& slot = users[uid];
        if (!slot)
            slot = std::make_unique<std::mutex>();
        user = slot.get();
    }
    return std::unique_lock<std::mutex>(*user);
}

} // namespace VELTRA
