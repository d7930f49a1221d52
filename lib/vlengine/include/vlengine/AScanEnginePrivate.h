#pragma once
// The private part of an engine object, and the one archive-scan abort flag of
// the scan-server process. The flag is defined once, in the shared engine
// framework library, so the scan server and every plug-in loaded into it read
// and write the same flag.
//
// The flag is kept as a count of abort requests: a scan notes the count when it
// starts (resumeSODArchiveScan on its thread) and counts as aborted once the count
// has moved on. An abort thereby stops the archive scans running at that moment and
// none that starts later, and a scan starting on another thread never clears an
// abort meant for one still running.
#include "vlavcommon/ScanProfile.h"

#include <Poco/SharedLibrary.h>

#include <atomic>
#include <cstdint>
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

    // Abort requests since the process started.
    static std::atomic<std::uint64_t> s_bAbort;
};

} // namespace VELTRA
