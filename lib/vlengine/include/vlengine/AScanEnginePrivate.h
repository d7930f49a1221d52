#pragma once
// The private part of an engine object, and the one archive-scan abort flag of
// the scan-server process. The flag is defined once, in the shared engine
// framework library, so the scan server and every plug-in loaded into it read
// and write the same flag.
#include "vlavcommon/ScanProfile.h"

#include <Poco/SharedLibrary.h>

#include <atomic>
#include <mutex>

namespace VELTRA {

class AScanEnginePrivate {
public:
    AScanEnginePrivate();
    virtual ~AScanEnginePrivate();
    AScanEnginePrivate(const AScanEnginePrivate&) = delete;
    AScanEnginePrivate& operator=(const AScanEnginePrivate&) = delete;

    // The outside engine library of this engine; loaded by initCore.
    Poco::SharedLibrary library;
    // The section the engine serves; unknown (-1) until initCore stores one.
    ScanProfile::EngineSection section = ScanProfile::unknown;
    // Held from the boot-device walk until the engine has scanned the devices,
    // so that concurrent boot-sector scans each see one complete list.
    std::recursive_mutex bootDeviceMutex;

    static std::atomic<bool> s_bAbort;
};

} // namespace VELTRA
