#pragma once
#include "bdav/AHandlePool.h"

#include "bdcore/BDCoreApi.h"

#include <Poco/Logger.h>

#include <functional>

namespace VELTRA {

// The BD plug-in's pool: creates BD core instances, configures them from the
// profile and deletes them when the last holder lets go.
class BDAVHandlePool : public AHandlePool {
public:
    struct TBDCore {
        CoreInitExFn CoreInitEx = nullptr;
        CoreUninitFn CoreUninit = nullptr;
        CoreNewInstanceFn CoreNewInstance = nullptr;
        CoreDeleteInstanceFn CoreDeleteInstance = nullptr;
        CoreSetFn CoreSet = nullptr;
        CoreGetFn CoreGet = nullptr;

        bool complete() const
        {
            return CoreInitEx && CoreUninit && CoreNewInstance && CoreDeleteInstance && CoreSet && CoreGet;
        }
    };

    using ObjectCallback = uint32_t (*)(__ObjectInfoEntry* entry, unsigned, unsigned, void* context);
    using Clock = std::function<std::time_t()>;

    // Idle handles older than this are released by cleanHandles.
    static constexpr double DefaultMaxIdleSeconds = 120.0;

    class BDHandleWrapper : public HandleWrapper {
    public:
        explicit BDHandleWrapper(const TBDCore& core);
        ~BDHandleWrapper() override;

    private:
        Poco::Logger& m_logger;
        const TBDCore& m_core;
    };

    explicit BDAVHandlePool(Clock clock = {}, double maxIdleSeconds = DefaultMaxIdleSeconds);
    ~BDAVHandlePool() override;

    void init(const TBDCore& core, const bdcback64_t& callbacks, BDCoreUpdateFn detection,
              ObjectCallback perObject);

    // An idle configured handle of the profile or a new one; never empty. Its
    // instance is null when the core could not create one.
    HandlePtr handle(const ProfilePtr& profile, ScanProfile::EngineSection section) override;
    void deleteHandles(const ProfilePtr& profile) override;
    // Releases idle handles older than the age limit, from the top of each stack.
    void cleanHandles(const ProfilePtr& profile);

private:
    Poco::Logger& m_logger;
    TBDCore m_core;
    bdcback64_t m_callbacks{};
    BDCoreUpdateFn m_detection = nullptr;
    ObjectCallback m_perObject = nullptr;
    Clock m_clock;
    double m_maxIdleSeconds;
};

} // namespace VELTRA
