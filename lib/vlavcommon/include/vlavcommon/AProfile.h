#pragma once
// A scan profile's storage: the profile's own writeable layer (its ".profile" file, or
// memory) over the shared, read-only profile file. Every lookup goes through the layered
// configuration at call time, so a change is seen by the next lookup.
#include <Poco/AutoPtr.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

class AProfile {
public:
    // What value() answers for a key that no layer holds.
    static const std::string KeyNotFound; // "PROFILE_KEY_NOT_FOUND"
    // Key of the own file naming the user id of the peer that created the profile; a
    // profile without it was made by root (or on disk).
    static const std::string CreatorKey; // "Profile.CreatorUid"

    // Builds the layers over `sharedFile`; never fails (problems with either file are absorbed:
    // a file that is no regular file, a folder or a FIFO for example, is not read).
    AProfile(const std::string& sharedFile, const std::string& name);
    virtual ~AProfile();

    AProfile(const AProfile&) = delete;
    AProfile& operator=(const AProfile&) = delete;

    Poco::AutoPtr<Poco::Util::LayeredConfiguration> configuration() const;
    // The own file layer; null when the own layer lives in memory.
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> writeable_configuration() const;

    std::string value(const std::string& key) const;
    // Sets the key in the own layer and saves the own file. False for an empty key or value,
    // for the value KeyNotFound, for a key the own file cannot hold as one line (line breaks,
    // "=" or ":", a leading "#" or "!", blanks at either end), and when the configuration
    // refuses the change or the own file cannot be written (the change is then undone).
    // Changes of one profile (through any view of it) run one at a time, and the own file
    // is replaced whole (written beside it, then renamed), never rewritten in place.
    bool setValue(const std::string& key, const std::string& value);
    // Removes the key (and the keys below it) from the own layer; never throws.
    void deleteKey(const std::string& key);
    // The user id in the own file's CreatorKey; 0 when there is none.
    unsigned int CreatorUid() const;
    // Deletes the own file; a failure to delete passes to the caller.
    void deleteProfile();

    std::string toString() const;
    std::string Name() const;
    // Veltra::MonotonicSeconds of the last successful setValue (engine handles made before
    // it are stale); 0 before any.
    int64_t updateTime() const;

    // Typed lookups: the default when the key is missing or its text does not convert.
    int getInt(const std::string& key, int defaultValue) const;
    unsigned int getUInt(const std::string& key, unsigned int defaultValue) const;
    bool getBool(const std::string& key, bool defaultValue) const;

    // The own file's path; empty when the own layer lives in memory from the start.
    std::string ownFilePath() const;

protected:
    // A view that reads and writes through `other`'s layers (engine-specific profile classes).
    struct ShareLayers {};
    AProfile(const AProfile& other, ShareLayers);

    // Text lookup with a default (also when a property reference cannot be expanded).
    std::string getText(const std::string& key, const std::string& defaultValue) const;

    // Counts the changes made through any view of the profile; a new number is given only
    // once a change can be read.
    std::uint64_t generation() const { return m_generation->load(); }

private:
    // False when the own file cannot be replaced; true without an own file.
    bool saveOwnFile();

    Poco::AutoPtr<Poco::Util::LayeredConfiguration> m_configuration;
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> m_writeable;
    std::string m_ownFile;
    std::string m_name;
    std::atomic<int64_t> m_updateTime{0};
    // Shared by every view of the profile.
    std::shared_ptr<std::mutex> m_changeLock;
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation;
};

} // namespace VELTRA
