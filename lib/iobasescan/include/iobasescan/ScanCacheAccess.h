#pragma once
// Where the remote-scan code finds the scan cache: the one in place (tests, tools),
// else the running application's subsystem. Null when there is neither.
namespace VELTRA {

class ScanCache;

namespace RemoteScanCache {
ScanCache* get();
// Puts `cache` in place of the application's subsystem (nullptr: back to it).
void use(ScanCache* cache);
} // namespace RemoteScanCache

} // namespace VELTRA
