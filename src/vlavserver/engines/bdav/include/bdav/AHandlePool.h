#pragma once
// Idle engine instances kept per scan profile, so that consecutive scans under
// one profile reuse an instance that already carries that profile's options.
#include "vlavcommon/ScanProfile.h"

#include <Poco/Mutex.h>
#include <Poco/SharedPtr.h>

#include <ctime>
#include <map>
#include <memory>
#include <stack>

namespace VELTRA {

class AHandlePool {
public:
    // One pooled engine instance.
    class HandleWrapper {
    public:
        virtual ~HandleWrapper() = default;
        std::time_t created = 0; // when the instance was created and configured
        void* instance = nullptr;
    };
    using HandlePtr = std::shared_ptr<HandleWrapper>;
    using ProfilePtr = Poco::SharedPtr<ScanProfile>;

    AHandlePool() = default;
    virtual ~AHandlePool() = default;
    AHandlePool(const AHandlePool&) = delete;
    AHandlePool& operator=(const AHandlePool&) = delete;

    // Base part: the most recently given back idle handle of the profile, or empty.
    virtual HandlePtr handle(const ProfilePtr& profile, ScanProfile::EngineSection section) = 0;
    // Releases all idle handles of the profile; an empty pointer means all profiles.
    virtual void deleteHandles(const ProfilePtr& profile) = 0;

    // Gives a handle back after a scan. A handle created no later than the
    // profile's last change is dropped instead (equal seconds count as changed).
    // An empty profile throws Poco::NullPointerException.
    void releaseHandle(const ProfilePtr& profile, const HandlePtr& handle);

    // Number of idle handles of the profile (all profiles for an empty pointer).
    size_t idleCount(const ProfilePtr& profile) const;

protected:
    struct ByAddress {
        bool operator()(const ProfilePtr& a, const ProfilePtr& b) const { return a.get() < b.get(); }
    };
    using Stack = std::stack<HandlePtr>;

    mutable Poco::FastMutex _lock;
    std::map<ProfilePtr, Stack, ByAddress> _pool;
};

} // namespace VELTRA
