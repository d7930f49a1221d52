#pragma once
// Finds the scan cache the application registered as its subsystem. Tests (and the
// in-process tools) may put one in place instead.
#include "scancache/ScanCache.h"

namespace VELTRA {

class ServerScanCache {
public:
    // The cache in place, else the application's subsystem; throws Poco::NotFoundException
    // when there is neither.
    static ScanCache& get();
    // Puts `cache` in place of the application's subsystem (nullptr: back to the
    // application's). The caller keeps ownership.
    static void use(ScanCache* cache);
};

} // namespace VELTRA
