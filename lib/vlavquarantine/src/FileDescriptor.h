#pragma once
// Small helpers over plain file descriptors: the quarantine works on descriptors so
// that what it checks is what it reads, writes and removes.
#include "vlutil/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace VELTRA {

class RC4Obfuscator;

using FileDescriptor = Veltra::FileDescriptor;

// Exactly `length` bytes at `offset`; false on an error or a short file.
bool ReadFully(int fd, char* data, size_t length, uint64_t offset);
// All `length` bytes at `offset`; false on an error (errno says which).
bool WriteFully(int fd, const char* data, size_t length, uint64_t offset);
// Up to `length` bytes at `offset`; the count, 0 at the end, -1 on an error.
long ReadSome(int fd, char* data, size_t length, uint64_t offset);

// The content of a regular file of at most `limit` bytes, opened relative to `dirFd`
// (AT_FDCWD for a plain path) without following a link at its last component.
bool ReadRegularFile(int dirFd, const std::string& path, std::string& content, size_t limit);

// Copies `from` to `to`, both from their start, until the end of `from`, XORing the
// first `scrambled` bytes with the next bytes of `cipher`'s key stream (started by the
// caller; none when it is null). `copied` gets the length. False on an error (errno),
// also when `from` holds more than `limit` bytes (EFBIG; what was copied stays).
bool CopyContent(int from, int to, RC4Obfuscator* cipher, uint64_t scrambled, uint64_t& copied,
                 uint64_t limit = UINT64_MAX);

// The text of errno.
std::string ErrnoText(int error);

// The folder part of a path as POSIX dirname gives it, and the last component.
std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);

} // namespace VELTRA
