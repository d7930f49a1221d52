#pragma once
#include "bdav/BDAVHandlePool.h"

#include "vlavcommon/InfoMap.h"
#include "vlengine/AScanEngine.h"

#include <Poco/Logger.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace VELTRA {

class IBufferHandler;

// Everything one scan call hands to the core's callbacks; lives on the stack of
// that call.
struct ScanContext {
    // A detection the core was asked to repair; it stands unless the core reports the cure.
    struct Repair {
        std::string name;
        std::string detection;
        uint32_t packLevel = 0;
    };

    std::shared_ptr<ObjectContainer> object;
    Poco::SharedPtr<ScanProfile> profile;
    ScanProfile::EngineSection section = ScanProfile::unknown;
    IBufferHandler* handler = nullptr;
    // Time source of the scan time-out; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Whether the scanned object may be changed by a repair: not a remote client's file,
    // not a file the peer who asked may not write. A detection in an object that may not
    // be changed is recorded, not repaired.
    bool mayModify = false;
    std::vector<Repair> repairs;
};

// Records the detections whose repair the core was asked for and did not report as
// done (a repair that failed): the object stays infected.
void SettleRepairs(ScanContext& context);

// True when the profile's scan time-out has passed since the object's start.
// An empty profile throws Poco::NullPointerException.
bool Expired(ScanContext* context);

// Callbacks the BD engine core calls during a scan; the last argument (or the
// entry's context) is the ScanContext of the scan.
uint32_t callback_openFile(void* context);
uint32_t callback_closeFile(void* context);
uint32_t callback_getFileSize64(uint32_t* low, uint32_t* high, void* context);
uint32_t callback_setFileSize64(uint32_t low, uint32_t high, void* context);
uint32_t callback_readFile64(void* buffer, uint32_t low, uint32_t high, uint32_t length, uint32_t* done,
                             void* context);
uint32_t callback_writeFile64(const void* buffer, uint32_t low, uint32_t high, uint32_t length, uint32_t* done,
                              void* context);
uint32_t callback_coreUpdate(uint32_t code, __ObjectInfoEntry* entry);
uint32_t callback_coreObject(__ObjectInfoEntry* entry, unsigned, unsigned, void* context);

// The engine over the outside BD engine core "bdcore.so".
class BDEngine : public AScanEngine {
public:
    static const std::string _s_sLibraryName; // "bdcore.so.macosx-x86_64"
    static const std::string _fallbackLibraryName; // "bdcore.so"

    struct Clocks {
        BDAVHandlePool::Clock wallClock;                                 // handle ages
        std::function<std::chrono::steady_clock::time_point()> steady;   // scan time-outs
    };

    BDEngine();
    explicit BDEngine(Clocks clocks);
    ~BDEngine() override;

    std::string name() const override;
    bool initCore(ScanProfile::EngineSection section) override;
    bool isInitialized() const override;
    void uninitCore() override;
    bool updateCore() override;
    bool cleanEngineMemory() override;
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

    BDAVHandlePool& handlePool() { return _pool; }

private:
    void updateCoreInfo();
    void readLastUpdate();
    ScanContext context(const ObjectPtr& object, const ProfilePtr& profile, IBufferHandler* handler,
                        bool mayModify) const;

    Poco::Logger& _logger;
    void* _mainInstance = nullptr;
    BDAVHandlePool _pool;
    BDAVHandlePool::TBDCore _core;
    InfoMap _coreInfo;
    std::function<std::chrono::steady_clock::time_point()> _steady;
    // Texts the init record points to; kept while the core runs.
    std::string _pluginsPath;
    std::string _corePath;
};

} // namespace VELTRA
