#pragma once
// The ways a server falls silent, for the clients' time-out tests: a SilentServer that never
// shakes hands, and paths of a TestHttpsServer that never answer (SilentPath), that stop
// half-way through their answer and keep the connection open (StallPath), or that answer
// slowly but steadily (SlowPath: SlowBody, one byte every SlowPace).
#include "testing/SilentServer.h"
#include "testing/TestHttpsServer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace VeltraTesting {

class SilentPeers {
public:
    static const std::string SilentPath; // "/silent"
    static const std::string StallPath;  // "/stall"
    static const std::string SlowPath;   // "/slow"
    static const std::string SlowBody;   // "0123456789"
    static constexpr std::chrono::milliseconds SlowPace{600};

    // Serves the three paths on `server`.
    explicit SilentPeers(TestHttpsServer& server);

    std::uint16_t silentPort() const { return m_silent.port(); }
    int silentAccepted() const { return m_silent.accepted(); }

    // Runs `request` (which fails by its time-out) and checks that it was given up once, at
    // `timeout`: not before, and well before twice it.
    static void ExpectGivenUpOnce(std::chrono::milliseconds timeout, const std::function<void()>& request);
    // How long the slow answer takes at the least.
    static std::chrono::milliseconds SlowAnswerDuration() { return SlowPace * (SlowBody.size() - 1); }

private:
    SilentServer m_silent;
};

} // namespace VeltraTesting
