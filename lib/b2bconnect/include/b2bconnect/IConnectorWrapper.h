#pragma once
// How every module of the agent talks to the management server: a request with the
// machine's access token, refreshed once after a refusal with 401. Paths are given without
// scheme and host ("veltra/hqs/api/linux/config"). Results: 200 alone is success; another
// HTTP status, or one of HQSSrvConnection's result codes below 100.
#include <string>

namespace VELTRA {

class IConnectorWrapper {
public:
    virtual ~IConnectorWrapper() = default;
    // POST of `body`, the answer discarded; an empty body sends nothing and returns 200.
    virtual int Post(const char* path, const std::string& body) = 0;
    // POST of `body` (GET when it is empty); the answer in `answer` and, when `file` is
    // given, also written to that file.
    virtual int Send(const char* path, const std::string& body, std::string& answer, const char* file = nullptr) = 0;
    // GET; the answer in `answer`.
    virtual int Get(const char* path, std::string& answer) = 0;
    // The agent's own IP address on its last connection to the server; empty before one.
    virtual std::string Ip() = 0;
};

} // namespace VELTRA
