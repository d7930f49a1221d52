#pragma once
// Reading and replacing the small text files of the installation (profile and engine
// information files) safely: only a regular file is read, opened without blocking, so a
// folder, a FIFO or a device named where a file was expected is refused at once instead
// of being read for ever; a file is replaced by a rename, so a reader never sees it half
// written.
#include <cstddef>
#include <string>

namespace VELTRA {

// The largest file ReadRegularFile reads (16 MiB): these files are a few KiB.
inline constexpr std::size_t MaxRegularFileSize = 16 * 1024 * 1024;

// The whole content of the regular file at `path`; false when there is none, it cannot be
// read or it is larger than `maxSize`.
bool ReadRegularFile(const std::string& path, std::string& content, std::size_t maxSize = MaxRegularFileSize);

// Replaces the file at `path` by `content`: a temporary file beside it, flushed to disk,
// then renamed over it. A file that exists keeps its permission bits; a new one gets
// `newFileMode`. False (and the old file unchanged) on any failure.
bool ReplaceFile(const std::string& path, const std::string& content, unsigned newFileMode = 0644);

// Replaces the file at `path` by `content` for a file that holds a secret: readable and
// writable by its owner alone (0600, also when the old file was readable by others), owned
// by this process's user, flushed to disk with the rename that puts it in place. False
// (and the old file unchanged) on any failure.
bool ReplaceSecretFile(const std::string& path, const std::string& content);

} // namespace VELTRA
