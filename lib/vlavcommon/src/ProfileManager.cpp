/*
 * Keeps a registry of scan profiles by name behind a read-write lock and hands them out as shared
 * pointers. The constructor registers the default profile and then scans the profile folder for
 * further ones; reset() can rebuild the registry over another shared file and scans the folder
 * again. Lookups take the read lock, while create(), take(), reset() and the folder scan take the
 * write lock to change the map. A thread that holds the write lock must not ask for the lock
 * again, so each helper depends on what its caller already holds.
 */
#include "vlavcommon/ProfileManager.h"

#include "vlavcommon/RegularFile.h"
#include "vlutil/SystemPath.h"

#include <Poco/Ascii.h>

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace VELTRA {

namespace {

constexpr std::size_t MaxProfileNameLength = 40;
const char* const DefaultName = "default";

std::string standardSharedFile()
{
    return Veltra::SystemPath("/etc/veltra/vlav.ini");
}

std::string profileFolder()
{
    return Veltra::SystemPath("/etc/veltra/");
}

// Poco throws for a path that does not exist. That counts as "not a regular file" here, so callers
// need no separate existence test.
bool isRegularFile(const std::string& path)
{
    try {
        return Poco::File(path).isFile();
    } catch (const Poco::Exception&) {
        return false;
    }
}

// Any name becomes part of a file path: no folder separator, no way up, nothing that
// ends or breaks a line (a NUL would also end the path early and make another file the
// profile's own).
bool acceptableName(const std::string& name)
{
    // ".." is refused anywhere in the name, so "a..b" fails too, while single dots as in "v1.2"
    // pass.
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // compare below 0x20 and get the name refused.
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Names a user (not root) may give: letters, digits, "-", "_" and ".".
bool plainName(const std::string& name)
{
    // An empty name would pass this test; create() has refused it before it asks.
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return Poco::Ascii::isAlphaNumeric(c) || c == '-' || c == '_' || c == '.'; });
}

} // namespace

class ProfileManagerPrivate {
public:
    ProfileManagerPrivate() : sharedFile(standardSharedFile())
    {
        // A failure is logged and construction goes on, so the manager still comes up where the
        // process may not write to the folder.
        try {
            Poco::File file(sharedFile);
            if (!file.exists())
                file.createFile();
        } catch (const Poco::Exception&) {
            Poco::Logger::get("vlavcommon.profilemanager")
                .error(Poco::format("can create profile configuration file: %s", sharedFile));
        }
    }
    virtual ~ProfileManagerPrivate() = default;

    std::string sharedFile;
    // The map is ordered, so profiles() returns the names sorted by byte value.
    std::map<std::string, Poco::SharedPtr<ScanProfile>> registry;
};

ProfileManager& ProfileManager::instance()
{
    static ProfileManager manager; // creation is serialised by the language
    return manager;
}

std::size_t ProfileManager::maxProfileLength()
{
    return MaxProfileNameLength;
}

ProfileManager::ProfileManager()
    : d(std::make_unique<ProfileManagerPrivate>()), m_logger(&Poco::Logger::get("vlavcommon.ProfileManager"), true)
{
    // Registered before the folder is scanned, so a file "default.profile" replaces this entry. No
    // lock is needed yet, as no other thread can reach the object.
    d->registry[DefaultName] = new ScanProfile(d->sharedFile, "");
    parseProfiles(profileFolder());
}

ProfileManager::~ProfileManager() = default;

// Returns null for an unknown name. The result shares ownership, so a profile stays usable for its
// holder after take() or reset() has dropped it from the registry.
Poco::SharedPtr<ScanProfile> ProfileManager::profile(const std::string& name) const
{
    {
        Poco::ScopedReadRWLock lock(m_lock);
        auto it = d->registry.find(name);
        if (it != d->registry.end())
            return it->second;
    }
    // Logged after the read lock has been released, so a slow log channel does not hold up
    // writers.
    m_logger->error(Poco::format("Profile does not exist: %s", name));
    return {};
}

Poco::SharedPtr<ScanProfile> ProfileManager::defaultProfile() const
{
    Poco::ScopedReadRWLock lock(m_lock);
    auto it = d->registry.find(DefaultName);
    return it == d->registry.end() ? Poco::SharedPtr<ScanProfile>() : it->second;
}

std::size_t ProfileManager::count() const
{
    Poco::ScopedReadRWLock lock(m_lock);
    return d->registry.size();
}

std::vector<std::string> ProfileManager::profiles() const
{
    Poco::ScopedReadRWLock lock(m_lock);
    std::vector<std::string> names;
    names.reserve(d->registry.size());
    for (const auto& entry : d->registry)
        names.push_back(entry.first);
    return names;
}

// Searches by identity, not by content: a copy of a registered profile is not found and gives an
// empty string, as does a null pointer.
std::string ProfileManager::name(const Poco::SharedPtr<ScanProfile>& profile) const
{
    if (!profile)
        return std::string();
    Poco::ScopedReadRWLock lock(m_lock);
    for (const auto& entry : d->registry) {
        if (entry.second.get() == profile.get())
            return entry.first;
    }
    return std::string();
}

std::string ProfileManager::sharedFile() const
{
    Poco::ScopedReadRWLock lock(m_lock);
    return d->sharedFile;
}

// Creator 0 is root, who is exempt from the plain character set and from the quota and for whom no
// creator is recorded. Names are checked before the lock is taken, and their length is counted in
// bytes.
bool ProfileManager::create(const std::string& name, unsigned int creator, std::size_t maxCreated)
{
    m_logger->information(Poco::format("ProfileManager::create profile %s", name));
    if (name.size() > MaxProfileNameLength) {
        m_logger->error("faile to create Profile, name length exceeded");
        return false;
    }
    if (name.empty()) {
        m_logger->error("Profile name is empty!");
        return false;
    }
    if (!acceptableName(name) || (creator != 0 && !plainName(name)))
        return false;

    // Held from the duplicate test to the insertion, so two callers cannot both pass with the same
    // name or both take the last place in the quota.
    Poco::ScopedWriteRWLock lock(m_lock);
    if (d->registry.count(name))
        return false;
    // With maxCreated 5, a user who holds 4 profiles may create one more, and one who holds 5 is
    // refused.
    if (creator != 0 && countCreatedBy(creator) >= maxCreated) {
        m_logger->error(Poco::format("User %u holds too many profiles to create %s", creator, name));
        return false;
    }
    Poco::SharedPtr<ScanProfile> made = new ScanProfile(d->sharedFile, name);
    // A profile whose creator cannot be stored is undone with deleteProfile() and never reaches
    // the registry.
    if (creator != 0 && !made->setValue(AProfile::CreatorKey, std::to_string(creator))) {
        made->deleteProfile();
        return false;
    }
    d->registry[name] = made;
    return true;
}

// The caller must hold m_lock. It is not taken here because create() calls this with the write
// lock held and would block on itself.
std::size_t ProfileManager::countCreatedBy(unsigned int creator) const
{
    return static_cast<std::size_t>(
        std::count_if(d->registry.begin(), d->registry.end(),
                      [&](const auto& entry) { return entry.second && entry.second->CreatorUid() == creator; }));
}

std::size_t ProfileManager::createdBy(unsigned int creator) const
{
    Poco::ScopedReadRWLock lock(m_lock);
    return countCreatedBy(creator);
}

bool ProfileManager::remove(const std::string& name)
{
    return !take(name).isNull();
}

Poco::SharedPtr<ScanProfile> ProfileManager::take(const std::string& name)
{
    if (name == DefaultName)
        return {};
    // profile() takes and releases the read lock itself, so this call has to come before the write
    // lock below.
    auto existing = profile(name);
    if (!existing)
        return {};
    existing->deleteProfile(); // a failure passes to the caller; the entry stays
    Poco::ScopedWriteRWLock lock(m_lock);
    // Looked up again because another thread may have removed the entry between the two locks; the
    // result is then null.
    auto it = d->registry.find(name);
    if (it == d->registry.end())
        return {};
    auto taken = it->second;
    d->registry.erase(it);
    return taken;
}

void ProfileManager::reset(const std::string& sharedFile)
{
    {
        Poco::ScopedWriteRWLock lock(m_lock);
        try {
            // Only a regular file is read as the shared file: a folder or a FIFO would be
            // read for ever, with the registry's lock held.
            if (!sharedFile.empty() && isRegularFile(sharedFile))
                d->sharedFile = sharedFile;
            if (isRegularFile(d->sharedFile)) {
                // Profiles handed out earlier stay alive with their holders, but name() no longer
                // finds them, since the registry now holds other objects.
                d->registry.clear();
                d->registry[DefaultName] = new ScanProfile(d->sharedFile, DefaultName);
                m_logger->information(Poco::format("New default profile created: %s", d->sharedFile));
            }
        } catch (const Poco::Exception& e) {
            m_logger->error(Poco::format("ProfileManager::reset exception by Poco: %s", e.displayText()));
        }
    }
    // Called after the block above has released the write lock, because parseProfiles() takes that
    // lock for each profile it adds.
    parseProfiles(profileFolder());
}

void ProfileManager::parseProfiles(const std::string& folder)
{
    try {
        Poco::DirectoryIterator end;
        for (Poco::DirectoryIterator it(folder); it != end; ++it) {
            const std::string fileName = it.name();
            // One unreadable entry (a dangling link, a file removed meanwhile) must not
            // keep the profiles listed after it from loading.
            try {
                if (!Poco::File(it.path()).isFile())
                    continue;
                if (fileName.find(".profile") == std::string::npos)
                    continue;
                // Cuts at the last dot, so "office.v2.profile" becomes "office.v2".
                const std::string profileName = fileName.substr(0, fileName.rfind('.'));
                // Taken for one entry at a time, so lookups can run between two files of a long
                // folder.
                Poco::ScopedWriteRWLock lock(m_lock);
                d->registry[profileName] = new ScanProfile(standardSharedFile(), profileName);
            } catch (const Poco::Exception& e) {
                m_logger->error(Poco::format("ProfileManager::parseProfiles skipped %s: %s", fileName, e.displayText()));
            }
        }
    } catch (const Poco::Exception&) {
        // Reached when the folder itself cannot be listed. Profiles registered before the failure
        // stay.
        m_logger->error("ProfileManager::parseProfiles exception by Poco");
    }
}

} // namespace VELTRA
