#pragma once
#include "bdav/IBufferHandler.h"

#include <Poco/Logger.h>

#include <string>

namespace VELTRA {

class ScanCache;

// Serves a file on the local disk. The descriptor's position is tracked so a
// front-to-back reader causes no seeks.
class FileIOHandler : public IBufferHandler {
public:
    FileIOHandler(const std::string& path, bool readOnly);
    ~FileIOHandler() override;
    FileIOHandler(const FileIOHandler&) = delete;
    FileIOHandler& operator=(const FileIOHandler&) = delete;

    bool Init() override;
    uint64_t Size() override;
    int64_t Read(unsigned char* buffer, const int64_t& offset, const int64_t& length) override;
    int64_t Write(const unsigned char* data, const int64_t& offset, const int64_t& length) override;
    void Cleanup() override;
    bool Truncate() override;
    bool Resize(const uint64_t& size) override;
    int ConnectionState() override;
    std::string Name() override;
    void HeartBeat() override;
    int End(const std::string& result) override;

private:
    int64_t readAt(unsigned char* buffer, int64_t offset, int64_t length);
    int64_t writeAt(const unsigned char* data, int64_t offset, int64_t length);
    // The scan cache of the running application; null when it is not registered.
    ScanCache* scanCache();

    int m_fd = -1;
    int64_t m_position = 0;
    Poco::Logger& m_logger;
    std::string m_path;
    bool m_readOnly;
};

} // namespace VELTRA
