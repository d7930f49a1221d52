#pragma once
// The quarantine folder, opened once per operation: every entry file is reached by its
// name relative to the folder's descriptor and never through a symbolic link, new files
// are created under private names and published by a rename inside the folder, so that
// a reader sees an old file or a complete new one, never half of one.
#include "FileDescriptor.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace VELTRA {

class QuarantineFolder {
public:
    // Opens the folder; a symbolic link in the configured path is followed.
    explicit QuarantineFolder(const std::string& path);

    explicit operator bool() const { return static_cast<bool>(m_fd); }
    int fd() const { return m_fd.get(); }

    // An existing entry file (O_NOFOLLOW, O_NONBLOCK, O_CLOEXEC added to `flags`).
    FileDescriptor Open(const std::string& name, int flags) const;
    // A new file with a fresh hidden name that begins with "." + `stem`; `name` gets it.
    FileDescriptor CreateTemporary(const std::string& stem, mode_t mode, std::string& name) const;
    // Status of the name itself (a link is not followed); false when it is missing.
    bool Status(const std::string& name, struct stat& status) const;
    bool Exists(const std::string& name) const;
    bool IsRegularFile(const std::string& name) const;
    // Replaces `to` by `from`; errno tells a failure.
    bool Rename(const std::string& from, const std::string& to) const;
    // Removes the name; false (errno set) when that fails, also when it is missing.
    bool Remove(const std::string& name) const;
    // Makes renames and removals durable.
    void Sync() const;

    // Writes `content` to a private file, syncs it and renames it to `name`; `prepare`,
    // when given, is done to the private file first (false: nothing is written).
    bool WriteAtomically(const std::string& name, const std::string& content, mode_t mode,
                         const std::function<bool(int fd)>& prepare = {}) const;
    // The content of a regular entry file of at most `limit` bytes.
    bool Read(const std::string& name, std::string& content, size_t limit) const;

private:
    FileDescriptor m_fd;
};

} // namespace VELTRA
