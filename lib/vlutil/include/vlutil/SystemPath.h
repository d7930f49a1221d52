#pragma once
// Every absolute system path of the product ("/etc/veltra/...", "/var/run/veltra/...",
// "/var/log/veltra/...", "/usr/local/share/...", pid files, ...) is spelled through
// SystemPath, which puts the installation root in front. The root is the value of the
// environment variable VELTRA_ROOT; unset or empty means "/". Tests, the demo and the
// benchmarks run every program under a temporary root, so they never touch real
// system folders and can run side by side.
#include <string>
#include <string_view>

namespace Veltra {

// The installation root without a trailing slash ("" for "/").
std::string InstallRoot();

// `absolutePath` must begin with "/"; the result is InstallRoot() + absolutePath.
// A relative path is returned unchanged (it is not a system path).
std::string SystemPath(std::string_view absolutePath);

// Files the running system provides rather than the product ("/proc/...",
// "/sys/class/dmi/id/...", "/etc/os-release"). A test root may stand in for one by
// holding it below VELTRA_ROOT; otherwise the real file is meant, so a program run
// under a temporary root still sees the machine it runs on.
std::string KernelPath(std::string_view absolutePath);

} // namespace Veltra
