#pragma once
// The management-server connection file "/etc/veltra/hqs.cfg": a property file holding the
// server addresses, the machine's identity (machine GUID, access key), the access token and
// the role of the installation. Several threads read and rewrite it, each time as a whole
// file, and it holds secrets: every rewrite here happens under one process-wide lock, reads
// the file afresh inside that lock, and replaces the file atomically with mode 0600, so no
// writer loses another's change and no reader sees a half-written file. The agent's other
// files with secrets (its stored configuration answer) are written under the same lock.
//
// The lock is taken before the token lock of the connection wrapper and is never held
// during a network request.
#include <Poco/AutoPtr.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <functional>
#include <mutex>
#include <string>

namespace VELTRA {

class HqsConfigFile {
public:
    using Config = Poco::Util::PropertyFileConfiguration;

    // "/etc/veltra/hqs.cfg" below the installation root.
    static std::string Path();
    // The process-wide lock of the connection file and the agent's other secret files.
    static std::mutex& Lock();

    // The keys of a property file (this one or another), or null when the file does not
    // exist. Throws a Poco::Exception when it exists but cannot be read whole.
    static Poco::AutoPtr<Config> Read(const std::string& path);
    // Under the lock: reads the file, lets `change` alter its keys and writes it back
    // atomically with mode 0600. False, with the file unchanged, when it does not exist
    // (it is never created here) or cannot be read or written.
    static bool Update(const std::string& path, const std::function<void(Config&)>& change);
    // Under the lock: replaces `path` with `content` atomically, mode 0600.
    static bool WriteSecretFile(const std::string& path, const std::string& content);
    // Creates the file empty with mode 0600 when it does not exist; throws a
    // Poco::Exception when it cannot be created.
    static void CreateIfMissing(const std::string& path);
    // Gives an existing regular file mode 0600 (its owner kept). An atomic rewrite keeps the
    // mode of the file it replaces, so a secret file is narrowed first; the caller holds
    // the lock.
    static void KeepPrivate(const std::string& path);
};

} // namespace VELTRA
