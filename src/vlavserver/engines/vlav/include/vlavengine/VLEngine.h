#pragma once
// The own-engine plug-in's engine: drives the maker's engine library "vlav.so",
// which lives in the engine's signature folder.
#include "vlengine/AScanEngine.h"

#include "vlav/VLAV.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace VLFPtrs {
// One process-wide pointer per entry point of the engine library, shared by
// every engine object; binding fills only pointers that are still null.
extern VLAVInitialize_t VLAVInitialize;
extern VLAVScanFile_t VLAVScanFile;
extern VLAVGetStringValue_t VLAVGetStringValue;
extern VLAVGetIntegerValue_t VLAVGetIntegerValue;
extern VLAVSetStringValue_t VLAVSetStringValue;
extern VLAVSetIntegerValue_t VLAVSetIntegerValue;
extern VLAVUpdate_t VLAVUpdate;
extern VLAVInitThread_t VLAVInitThread;
extern VLAVReleaseThread_t VLAVReleaseThread;
extern VLAVGetVersion_t VLAVGetVersion;
extern VLAVSetCallback_t VLAVSetCallback;
extern VLAVRelease_t VLAVRelease;

// Clears every pointer but VLAVRelease; then calls VLAVRelease once when bound and
// clears it too. Used when an engine stops and when the plug-in is unloaded.
void releaseAll();
// Clears every pointer without calling into the library.
void forgetAll();
} // namespace VLFPtrs

namespace VELTRA {

class ObjectContainer;
class VLProfile;

class VLEngine : public AScanEngine {
public:
    // The record of one update run, the update callback's context.
    struct TUpdateData {
        explicit TUpdateData(const std::string& signatureFolder);
        std::list<std::string> filesToRemove;
        std::string oldDatabaseFile;
        std::string newDatabaseFile;
        std::string signatureFolder;
    };

    // Handed to the library with every VLAVScanFile call and back to the scan callback.
    struct ScanContext {
        std::shared_ptr<ObjectContainer> object;
        Poco::SharedPtr<ScanProfile> profile; // kept alive through the scan
        ScanProfile::EngineSection section;
        // When the library reads an opened file through its descriptor's name
        // ("/proc/self/fd/<n>"), the names it reports begin with that name; the results
        // carry the file's own path in its place.
        std::string readAs;
    };

    VLEngine();
    ~VLEngine() override;

    std::string name() const override;
    bool initCore(ScanProfile::EngineSection section) override;
    bool isInitialized() const override;
    void uninitCore() override;
    bool updateCore() override;
    InfoMap coreInfo() override;
    InfoMap baseInfo() override;
    std::string database() const override;
    ObjectPtr scanBootSector(const ProfilePtr& profile) override;
    void scanFilePath(ObjectPtr& object, const ProfilePtr& profile) override;
    void scanFileLocalIO(ObjectPtr& object, const ProfilePtr& profile, CacheKey& key) override;
    void scanFileNetworkIO(ObjectPtr& object, const ProfilePtr& profile, std::shared_ptr<Socket> connection,
                           CacheKey& key) override;
    void resetProfileHandles(const ProfilePtr& profile) override;
    std::string libName() const override;

    void SetScanOptions(const VLProfile& profile, ScanProfile::EngineSection section);
    // 0: no database file; 1: a database file and at least one patch; 2: no patch.
    int UpdateCorePre();
    void UpdateCorePost(const TUpdateData& data);

    static bool callback_scanFile(VLAV::VLAVStatus status, VLAV::ScanData* data, void* context, bool& unused);
    static void callback_updateVDU(void* context, uint32_t code, const char* text);

    static const std::string _s_sLibraryName;
    static std::mutex _mutex;

private:
    bool InitializeVLAVFunctions(const std::string& signatureFolder);
    // Scans the object; the library reads `readAs` (the object's path, or the name of a
    // descriptor the scan server opened).
    void scan(ObjectPtr& object, const ProfilePtr& profile, const std::string& readAs);

    Poco::Logger& _logger;
    int32_t _status = 1;
};

} // namespace VELTRA
