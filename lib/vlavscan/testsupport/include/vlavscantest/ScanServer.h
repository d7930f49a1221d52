#pragma once
// The real vlavserver with both stand-in engines under a test's temporary installation
// root, started and stopped the way its service manager does.
#include "testing/TempRoot.h"

#include <memory>
#include <string>
#include <sys/types.h>

class ChildProcess;

namespace ScanTest {

class ScanServer {
public:
    // Lays out the installation below `root` (which must be the current VELTRA_ROOT);
    // `settings` ("key = value" lines) are added to the shared profile file.
    explicit ScanServer(const VeltraTesting::TempRoot& root, const std::string& settings = {});
    ~ScanServer(); // stops a server still running
    ScanServer(const ScanServer&) = delete;
    ScanServer& operator=(const ScanServer&) = delete;

    // Starts the program and waits (bounded) until its socket answers. With a uid other
    // than 0 the whole root is handed to that user and the server runs as that user.
    bool Start(uid_t uid = 0);
    // SIGTERM and the exit status.
    int Stop();
    bool Running() const;
    int Pid() const;
    std::string SocketPath() const;
    // What the server wrote to its standard error.
    std::string Errors() const;

private:
    const VeltraTesting::TempRoot& m_root;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace ScanTest
