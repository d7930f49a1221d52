#pragma once
// The registry of scan profiles of one process: "default" (own layer in memory) and one
// profile per "*.profile*" file of "/etc/veltra/".
#include "vlavcommon/ScanProfile.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/RWLock.h>
#include <Poco/SharedPtr.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace VELTRA {

class ProfileManagerPrivate;

class ProfileManager {
public:
    // The process-wide manager, created on first use.
    static ProfileManager& instance();
    static std::size_t maxProfileLength(); // 40

    // Programs use instance(); a separate manager is for isolated use (tests).
    ProfileManager();
    virtual ~ProfileManager();
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    // Empty pointer (and an error log) when no profile has that name.
    Poco::SharedPtr<ScanProfile> profile(const std::string& name) const;
    Poco::SharedPtr<ScanProfile> defaultProfile() const;
    std::size_t count() const;
    std::vector<std::string> profiles() const; // byte order
    // The name under which this very object is registered; empty when it is not.
    std::string name(const Poco::SharedPtr<ScanProfile>& profile) const;

    // Creates a profile (its own file) named `name`. Names are at most 40 bytes and never
    // hold "/", "..", NUL or other control characters. A profile created for another user
    // than root (`creator` not 0) records that user in its file (AProfile::CreatorKey);
    // its name then consists of letters, digits, "-", "_" and "." only, and the user may
    // hold at most `maxCreated` profiles.
    bool create(const std::string& name, unsigned int creator = 0,
                std::size_t maxCreated = static_cast<std::size_t>(-1));
    // Unregisters the profile and deletes its own file; "default" is never removed.
    bool remove(const std::string& name);
    // The same, answering the profile that was removed (empty when none was).
    Poco::SharedPtr<ScanProfile> take(const std::string& name);
    // Number of registered profiles whose file names `creator` as their creator.
    std::size_t createdBy(unsigned int creator) const;
    // Rebuilds the registry, over `sharedFile` when it names an existing regular file.
    void reset(const std::string& sharedFile = std::string());
    void parseProfiles(const std::string& folder);

    // The shared profile file new profiles are layered over.
    std::string sharedFile() const;

private:
    // The lock is held.
    std::size_t countCreatedBy(unsigned int creator) const;

    std::unique_ptr<ProfileManagerPrivate> d;
    mutable Poco::RWLock m_lock;
    // The manager lives as long as the process: it holds a reference of its own to its
    // logger, so a shutdown of the logging registry (at exit, in tests) cannot leave it
    // writing through a logger that was freed.
    mutable Poco::AutoPtr<Poco::Logger> m_logger;
};

} // namespace VELTRA
