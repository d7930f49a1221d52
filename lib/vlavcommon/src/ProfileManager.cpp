#include "vlavcommon/ProfileManager.h"

#include "vlutil/SystemPath.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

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

} // namespace

class ProfileManagerPrivate {
public:
    ProfileManagerPrivate() : sharedFile(standardSharedFile())
    {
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
    d->registry[DefaultName] = new ScanProfile(d->sharedFile, "");
    parseProfiles(profileFolder());
}

ProfileManager::~ProfileManager() = default;

Poco::SharedPtr<ScanProfile> ProfileManager::profile(const std::string& name) const
{
    {
        Poco::ScopedReadRWLock lock(m_lock);
        auto it = d->registry.find(name);
        if (it != d->registry.end())
            return it->second;
    }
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

bool ProfileManager::create(const std::string& name)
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
    // The name becomes part of a file path, which also ends at a NUL byte: "x" followed by
    // NUL would make the file x itself the profile's own file (rewritten by set, deleted
    // by remove).
    if (name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return false;

    Poco::ScopedWriteRWLock lock(m_lock);
    if (d->registry.count(name))
        return false;
    d->registry[name] = new ScanProfile(d->sharedFile, name);
    return true;
}

bool ProfileManager::remove(const std::string& name)
{
    if (name == DefaultName)
        return false;
    if (auto existing = profile(name))
        existing->deleteProfile(); // a failure passes to the caller; the entry stays
    Poco::ScopedWriteRWLock lock(m_lock);
    return d->registry.erase(name) > 0;
}

void ProfileManager::reset(const std::string& sharedFile)
{
    {
        Poco::ScopedWriteRWLock lock(m_lock);
        try {
            if (!sharedFile.empty() && Poco::File(sharedFile).exists())
                d->sharedFile = sharedFile;
            if (Poco::File(d->sharedFile).exists()) {
                d->registry.clear();
                d->registry[DefaultName] = new ScanProfile(d->sharedFile, DefaultName);
                m_logger->information(Poco::format("New default profile created: %s", d->sharedFile));
            }
        } catch (const Poco::Exception& e) {
            m_logger->error(Poco::format("ProfileManager::reset exception by Poco: %s", e.displayText()));
        }
    }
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
                const std::string profileName = fileName.substr(0, fileName.rfind('.'));
                Poco::ScopedWriteRWLock lock(m_lock);
                d->registry[profileName] = new ScanProfile(standardSharedFile(), profileName);
            } catch (const Poco::Exception& e) {
                m_logger->error(Poco::format("ProfileManager::parseProfiles skipped %s: %s", fileName, e.displayText()));
            }
        }
    } catch (const Poco::Exception&) {
        m_logger->error("ProfileManager::parseProfiles exception by Poco");
    }
}

} // namespace VELTRA
