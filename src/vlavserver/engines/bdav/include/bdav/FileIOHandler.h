#pragma once
#include "bdav/IBufferHandler.h"

#include "scancache/ContentDigest.h"

#include <Poco/Logger.h>

#include <memory>
#include <string>

namespace VELTRA {

// Serves a file on the local disk to the engine core. Every block read feeds the SHA-256
// digest of the content (`digest` after End) and the chunk list, so a clean result can be
// tied to exactly the bytes the core read.
//
// The handler either serves the file the scan server opened (its descriptor; the file is
// then never looked up by path again, so a link swapped in during the scan changes
// nothing), or opens the path itself. Only a regular file is served, opened without
// blocking. A handler made read-only refuses every change; a writable one changes the
// very file it reads, through a second descriptor of that file.
class FileIOHandler : public IBufferHandler {
public:
    // Opens `path` itself when the core opens the file.
    FileIOHandler(const std::string& path, bool readOnly);
    // Serves the file behind `descriptor`, which stays the caller's; `path` names it in
    // log lines. A `knownLength` of 0 or more says that the caller found a regular file of
    // that size when it opened it: a read-only handler then serves that length without
    // asking the descriptor again at every read.
    FileIOHandler(int descriptor, const std::string& path, bool readOnly, int64_t knownLength = -1);
    // Serves (read-only) the content a cache lookup read from the file and digested, so
    // that the file is not read and digested a second time; `contentDigest` is its SHA-256.
    FileIOHandler(std::shared_ptr<const std::string> content, std::string contentDigest, const std::string& path);
    ~FileIOHandler() override;
    FileIOHandler(const FileIOHandler&) = delete;
    FileIOHandler& operator=(const FileIOHandler&) = delete;

    bool Init() override;
    uint64_t Size() override;
    int64_t Read(unsigned char* buffer, const int64_t& offset, const int64_t& length) override;
    int64_t Write(const unsigned char* data, const int64_t& offset, const int64_t& length) override;
    // Ends reading; the file stays held until the handler goes, so a repair the core
    // asks for after closing still reaches the file that was read.
    void Cleanup() override;
    // Cuts the file to zero length; false (and nothing changed) when read-only.
    bool Truncate() override;
    bool Resize(const uint64_t& size) override;
    int ConnectionState() override;
    std::string Name() override;
    void HeartBeat() override;
    // Finishes the digest of the bytes read.
    int End(const std::string& result) override;

    bool readOnly() const { return m_readOnly; }

    // SHA-256 of the bytes read since Init, in the order read; set by End.
    std::string digest;

private:
    // A descriptor open for writing to the served file; -1 when there is none.
    int writer();
    void closeAll();

    Poco::Logger& m_logger;
    std::string m_path;
    bool m_readOnly;
    int m_borrowed = -1; // the caller's descriptor, never closed here
    int m_fd = -1;       // the descriptor reads go through
    int m_writeFd = -1;  // opened on the first change
    int64_t m_knownLength = -1; // of a read-only borrowed descriptor; -1: asked at every read
    bool m_open = false; // between Init and Cleanup
    ContentDigest m_digest;
    std::shared_ptr<const std::string> m_content; // served instead of a file when set
    std::string m_contentDigest;
};

} // namespace VELTRA
