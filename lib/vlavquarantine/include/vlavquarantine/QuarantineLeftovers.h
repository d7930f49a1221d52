#pragma once
// What the quarantine leaves behind when the daemon is killed while it writes into the
// quarantine folder: each entry file (the content file, named by its 32-digit digest, and
// its information file, that name + ".ifo") and the copy a disinfection works on ("cure")
// are written under a private hidden name, "." + that name + "." + 8 letters or digits,
// and renamed into place or removed once done. A process that is killed cannot do either,
// and nothing else would ever remove such a file: the daemon removes them when it starts,
// before it takes any request, so none of them belongs to an operation under way.
#include <Poco/Logger.h>

#include <cstddef>
#include <string>

namespace VELTRA {

class QuarantineLeftovers {
public:
    // Whether `name` is such a hidden name.
    static bool IsLeftoverName(const std::string& name);

    // Removes the regular files of such names directly inside `folder` (a symbolic link
    // is neither followed, at the folder's own place included, nor removed; folders and
    // every other name stay); logs each and returns how many went. A missing folder has none.
    static std::size_t Remove(const std::string& folder, Poco::Logger& logger);
};

} // namespace VELTRA
