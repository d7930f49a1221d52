#pragma once
// A small file system that a test fills to the last byte and frees again: a tmpfs of a
// given size mounted on a folder, in a mount namespace of the calling thread (and of the
// processes it starts from then on), so nothing else on the machine sees it. Mounting
// needs root; where the machine does not allow it, Unavailable() says why and the test
// skips. The folder's earlier content is hidden while the disk is mounted.
#include <string>

namespace VeltraTesting {

class SmallDisk {
public:
    // `size` in tmpfs terms ("1m", "256k"); the folder is created when missing.
    SmallDisk(const std::string& folder, const std::string& size);
    ~SmallDisk(); // unmounts
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted; otherwise the reason it could not be.
    const std::string& Unavailable() const { return m_unavailable; }
    // Fills the file system to its last byte with a filler file (also when others
    // write to it meanwhile); true when a write finally found it full.
    bool Fill();
    // Removes the filler.
    void Free();
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_unavailable;
    bool m_mounted = false;
};

} // namespace VeltraTesting
