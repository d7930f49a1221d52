#pragma once
// A connection that never touches the network: what a worker sends stays in memory and
// is read back by the caller, so a request can be served inside the process.
#include "vlsocket/Socket.h"

#include <string>

namespace VELTRA {

class FakeSocket : public Socket {
public:
    FakeSocket() = default;
    ~FakeSocket() override;

    // Replaces the stored text; returns 0.
    int Send(const std::string& text) override;
    // The stored text; returns its length. The text stays.
    int Read(std::string& text) override;
    using Socket::Read;
    // No kind of socket (0): the peer is this very process.
    int Type() override { return 0; }

private:
    std::string m_reply;
};

} // namespace VELTRA
