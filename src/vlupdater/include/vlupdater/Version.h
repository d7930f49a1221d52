#pragma once
// The program updater's own version: its log's start line carries it, and it is sent to
// the update server as the installed version and the product version.
#include <string>

namespace VlUpdater {

inline const std::string ProgramVersion = "1.0.157";

} // namespace VlUpdater
