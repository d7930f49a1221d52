/*
 * Maps absolute system paths below the folder that the environment variable VELTRA_ROOT names, or
 * leaves them unchanged when it is unset or only slashes; relative paths pass through.
 */
#include "vlutil/SystemPath.h"

#include <cstdlib>

#include <sys/stat.h>

namespace Veltra {

std::string InstallRoot()
{
    const char* env = std::getenv("VELTRA_ROOT");
    std::string root = env ? env : "";
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

std::string SystemPath(std::string_view absolutePath)
{
    if (absolutePath.empty() || absolutePath.front() != '/')
        return std::string(absolutePath);
    return InstallRoot() + std::string(absolutePath);
}

std::string KernelPath(std::string_view absolutePath)
{
    std::string rooted = SystemPath(absolutePath);
    struct stat st;
    if (rooted.size() != absolutePath.size() && ::lstat(rooted.c_str(), &st) == 0)
        return rooted;
    return std::string(absolutePath);
}

} // namespace Veltra
