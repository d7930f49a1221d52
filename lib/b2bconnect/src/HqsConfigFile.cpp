/*
 * Loads, rewrites and creates a configuration file that is meant to be readable by its owner
 * alone. One process-wide mutex serialises the changes: Update, WriteSecretFile and
 * CreateIfMissing take it themselves, while Read and KeepPrivate leave locking to the caller. The
 * mutex is not recursive, so code that already holds Lock() must not call the three that take it.
 */
#include "b2bconnect/HqsConfigFile.h"

#include "vlavclientintf/FileSetting.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The whole file through plain system calls, so that a read error is seen as one.
std::string ReadWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Poco::OpenFileException(path, std::strerror(errno));
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close() may overwrite errno, so the read error is saved first.
            const int error = errno;
            ::close(fd);
            throw Poco::ReadFileException(path, std::strerror(error));
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

} // namespace

std::string HqsConfigFile::Path() { return Veltra::SystemPath("/etc/veltra/hqs.cfg"); }

std::mutex& HqsConfigFile::Lock()
{
    static std::mutex lock;
    return lock;
}

Poco::AutoPtr<HqsConfigFile::Config> HqsConfigFile::Read(const std::string& path)
{
    // A missing file is a null result, not an exception; a file that exists but cannot be read
    // throws.
    if (!Exists(path))
        return nullptr;
    std::istringstream in(ReadWhole(path));
    Poco::AutoPtr<Config> config(new Config);
    config->load(in);
    return config;
}

bool HqsConfigFile::Update(const std::string& path, const std::function<void(Config&)>& change)
{
    std::lock_guard<std::mutex> lock(Lock());
    try {
        Poco::AutoPtr<Config> config = Read(path);
        if (!config)
            return false;
        // The change is applied to a fresh read, so keys it does not touch keep the values now in
        // the file.
        change(*config);
        KeepPrivate(path);
        std::ostringstream out;
        config->save(out);
        return WriteFileAtomically(path, out.str());
    } catch (const Poco::Exception&) {
        // Only Poco exceptions turn into false; anything else thrown by the change reaches the
        // caller, with the mutex released.
        return false;
    }
}

bool HqsConfigFile::WriteSecretFile(const std::string& path, const std::string& content)
{
    std::lock_guard<std::mutex> lock(Lock());
    KeepPrivate(path);
    return WriteFileAtomically(path, content);
}

void HqsConfigFile::KeepPrivate(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is left alone. A regular file with mode
    // 0644 differs from 0600 and is changed.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
}

void HqsConfigFile::CreateIfMissing(const std::string& path)
{
    std::lock_guard<std::mutex> lock(Lock());
    // O_EXCL makes the check and the creation one step: an existing file keeps its content and
    // mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST)
        return;
    throw Poco::CreateFileException(path, std::strerror(errno));
}

} // namespace VELTRA
