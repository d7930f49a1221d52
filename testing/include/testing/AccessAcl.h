#pragma once
// The POSIX access ACL of a file as tests look at it: whether the file system of a folder
// takes one at all, and what a file's is, in the short form getfacl writes.
#include <string>

namespace VeltraTesting {

// Whether the file system of `folder` takes an access ACL with an entry of a named user:
// false only when it answers that it supports none (a probe file is made and removed).
bool TakesAccessAcl(const std::string& folder);
// The access ACL of the file, e.g. "user::rw-,user:65534:r--,group::---,mask::r--,other::---",
// in the order the kernel keeps it; empty when the file has none beyond its mode bits, or
// cannot be read.
std::string AccessAclText(const std::string& path);
// Removes the file's access ACL; true when it has none afterwards.
bool RemoveAccessAcl(const std::string& path);

} // namespace VeltraTesting
