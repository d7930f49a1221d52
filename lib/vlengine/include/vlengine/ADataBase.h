#pragma once
// Base class of an engine's signature database: finds and validates the
// signature folder configured for an engine section, checks its signature files
// for damage against the "Key" of the folder's base file, and reports the base
// file's information.
#include "vlavcommon/InfoMap.h"
#include "vlavcommon/ScanProfile.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <string>

namespace VELTRA {

class ProfileManager;

class ADataBase {
public:
    ADataBase();
    virtual ~ADataBase();
    ADataBase(const ADataBase&) = delete;
    ADataBase& operator=(const ADataBase&) = delete;

    // Base implementation: validates the section's ".DBPath" of the default profile
    // and stores the result as path(); true when it is not empty.
    virtual bool isAvailable(ScanProfile::EngineSection section) = 0;
    // Base implementation: one step of the damage check. With a current signature
    // file it adds that file to the accumulators; without one it compares the
    // accumulated key with the base file's "Key".
    virtual bool isValid() = 0;
    virtual std::string baseName() const = 0;
    virtual std::string UpVersion() const = 0;

    // The usable signature folder for a configured path, with a trailing "/", or "".
    std::string validatePath(const std::string& configuredPath);
    // The base file's "BASE" section plus "UpVersion" when known.
    InfoMap baseInfo() const;
    std::string path() const;

    // The key of the accumulators as the comparing step formats it.
    std::string computedKey() const;

    // The profile manager whose default profile isAvailable reads: the one of
    // this library's image (each image keeps its own).
    static ProfileManager& profileManager();

protected:
    // Copies the seed into both accumulators: the start of every check.
    void resetAccumulators();

    uint64_t _seed;
    std::string _path;
    std::string _currentSignatureFile;
    uint32_t _checksum = 0;
    uint32_t _size = 0;
    Poco::Logger& _logger;

private:
    bool addSignatureFile();
    bool compareKey();
};

} // namespace VELTRA
