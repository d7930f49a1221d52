#pragma once
// Base class of every scan engine. The scan server loads each engine plug-in
// with the POCO class loader and drives the engine object only through the
// virtual operations below; their order is part of the plug-in interface.
#include "vlavcommon/InfoMap.h"
#include "vlavcommon/ScanProfile.h"

#include <Poco/Logger.h>
#include <Poco/SharedPtr.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

class ADataBase;
class AScanEnginePrivate;
class ObjectContainer;
class Socket;
struct CacheKey;

class AScanEngine {
public:
    using ProfilePtr = Poco::SharedPtr<ScanProfile>;
    using ObjectPtr = std::shared_ptr<ObjectContainer>;

    AScanEngine();
    // Unloads the engine library (a no-op when unloaded) and frees the private part.
    virtual ~AScanEngine();
    AScanEngine(const AScanEngine&) = delete;
    AScanEngine& operator=(const AScanEngine&) = delete;

    virtual std::string name() const = 0;
    // Stores the section, checks the database and loads the engine library.
    // Subclasses call it first and stop when it returns false.
    virtual bool initCore(ScanProfile::EngineSection section);
    virtual bool isInitialized() const = 0;
    // Unloads the engine library; subclasses call it last.
    virtual void uninitCore();
    virtual bool updateCore() = 0;
    virtual bool cleanEngineMemory();
    virtual InfoMap coreInfo() = 0;
    virtual InfoMap baseInfo() = 0;
    virtual std::string database() const = 0;
    // Base implementation: the boot-device walk; returns a new "#BootSector" object.
    // Subclasses hold bootDeviceMutex() over the walk and their device scans.
    virtual ObjectPtr scanBootSector(const ProfilePtr& profile) = 0;
    virtual void scanFilePath(ObjectPtr& object, const ProfilePtr& profile) = 0;
    virtual void scanFileLocalIO(ObjectPtr& object, const ProfilePtr& profile, CacheKey& key) = 0;
    virtual void scanFileNetworkIO(ObjectPtr& object, const ProfilePtr& profile,
                                   std::shared_ptr<Socket> connection, CacheKey& key) = 0;
    virtual void resetProfileHandles(const ProfilePtr& profile) = 0;
    virtual std::string libName() const = 0;

    // The process-wide archive-scan abort flag. abortSODArchiveScan stops the archive
    // scans running at that moment; resumeSODArchiveScan marks the start of a scan on the
    // calling thread (the scan server calls it before every scan), and
    // isSODArchiveScanAborted tells the scan on the calling thread whether an abort came
    // since it started.
    static void abortSODArchiveScan();
    static void resumeSODArchiveScan();
    static bool isSODArchiveScanAborted();

    // The section stored by the last initCore (unknown before).
    ScanProfile::EngineSection section() const;
    // The device paths found by the last boot-device walk.
    std::list<std::string> bootDevices() const;

protected:
    explicit AScanEngine(AScanEnginePrivate* privatePart);
    AScanEnginePrivate& privatePart() const { return *_private; }
    std::recursive_mutex& bootDeviceMutex() const;
    bool libraryLoaded() const;
    std::string libraryPath() const;
    // Looks a symbol up in the loaded engine library (Poco::NotFoundException when absent).
    void* librarySymbol(const std::string& name) const;
    void unloadLibrary();

    Poco::SharedPtr<ADataBase> _database;
    std::list<std::string> _bootDevices;

private:
    AScanEnginePrivate* _private;
    Poco::Logger& _logger;
};

} // namespace VELTRA
