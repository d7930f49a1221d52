#pragma once
// The local file of one scan request, opened once by the scan server and then read (and,
// where allowed, repaired) through that descriptor only. Nothing but a regular file is
// opened: the path is first reached without opening what it names (a device is never
// opened, a FIFO never waited for), and only a regular file found there is opened, through
// that very entry.
//
// The file is opened with the rights of the peer who asked (PeerFileRights): a file that
// peer may not read, or that lies in a folder he may not enter, is not opened, exactly as
// a path that names nothing.
//
// A root peer may hand the file over itself (the on-access daemon sends the descriptor of
// the file whose open waits for the verdict): that very file is scanned, when it is a
// regular file open for reading, and the path is not looked up at all.
#include "vlavserver/PeerIdentity.h"

#include "vlutil/FileDescriptor.h"

#include <sys/stat.h>

#include <string>

namespace VELTRA {

class ScannedFile {
public:
    ScannedFile(const std::string& path, const PeerIdentity& peer);
    // Takes over a descriptor a root peer handed over.
    explicit ScannedFile(Veltra::FileDescriptor handedOver);
    ~ScannedFile();
    ScannedFile(const ScannedFile&) = delete;
    ScannedFile& operator=(const ScannedFile&) = delete;

    // False when the path names no regular file, or the peer cannot read it.
    bool isOpen() const { return m_fd >= 0; }
    // The read-only descriptor; -1 when not open.
    int descriptor() const { return m_fd; }
    // The file's owner, group, mode and size as opened.
    const struct stat& status() const { return m_status; }

private:
    int m_fd = -1;
    struct stat m_status {};
};

} // namespace VELTRA
