#pragma once
// The fixed 38-byte header of every remote-scan data message, and the states
// a remote-scan dialogue ends in.
#include <cstdint>
#include <string>

namespace VELTRA_LACONSTS {

enum LA_SUBCMDS : uint16_t {
    LA_SUBCMD_OPEN = 0,       // server keep-alive
    LA_SUBCMD_CLOSE = 1,      // client aborts the scan
    LA_SUBCMD_READ = 2,       // server wants bytes
    LA_SUBCMD_READ_RESP = 3,  // client's data
    LA_SUBCMD_WRITE = 4,      // server wants bytes written
    LA_SUBCMD_WRITE_RESP = 5, // client's answer to a write
    LA_SUBCMD_DONE = 6,       // server's scan result line
    LA_SUBCMD_BDCHUNK = 7,    // server's chunk-hash request
    LA_SUBCMD_COUNT = 8,
};

enum LA_RESP_CODES : uint16_t {
    LA_RESP_READ_OK = 0,
    LA_RESP_READ_FAILED = 1,
    LA_RESP_WRITE_OK = 3,
    LA_RESP_WRITE_REFUSED = 4,
};

} // namespace VELTRA_LACONSTS

namespace VELTRA {

namespace Connection {
enum State : int {
    UNDEFINED = 0,
    CONNECTED = 1,
    FINISHED = 2,
    CLIENT_ABORTED = 3,
    NO_SHARED_KEY = -1,
    WRONG_KEYS = -2,
    INCOMPLETE_MESSAGE = -3,
    TIMED_OUT = -4,
    INCONSISTENT_MESSAGES = -5,
    DISK_READ_FAILED = -6,
    DISK_WRITE_FAILED = -7,
    CONNECTION_RESET = -104,
};
const char* EnumToString(int state);
} // namespace Connection

class PMSerializer {
public:
    static constexpr size_t HeaderSize = 38;

    struct MsgHeader {
        uint16_t command = 1;
        uint16_t subcommand = 0;
        uint16_t responseCode = 0;
        int64_t offset = 0;
        int64_t length = 0;
        unsigned char requestId[16] = {};
        bool operator==(const MsgHeader&) const = default;
    };

    static std::string EncodeStruct(const MsgHeader& header);
    // 0 after filling `header` from the first 38 bytes; -1 when fewer arrived.
    static int DecodeString(const std::string& message, MsgHeader& header);
};

} // namespace VELTRA
