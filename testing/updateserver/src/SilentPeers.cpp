#include "testing/SilentPeers.h"

#include <gtest/gtest.h>

namespace VeltraTesting {

const std::string SilentPeers::SilentPath = "/silent";
const std::string SilentPeers::StallPath = "/stall";
const std::string SilentPeers::SlowPath = "/slow";
const std::string SilentPeers::SlowBody = "0123456789";

SilentPeers::SilentPeers(TestHttpsServer& server)
{
    server.on("", SilentPath, [](const HttpRequestRecord&) {
        HttpAnswer answer = HttpAnswer::Bytes("never", "application/octet-stream");
        answer.delay = Poco::Timespan(600, 0);
        return answer;
    });
    server.on("", StallPath, [](const HttpRequestRecord&) {
        HttpAnswer answer = HttpAnswer::Bytes(std::string(100, 's'), "application/octet-stream");
        answer.stallAfter = 10;
        return answer;
    });
    server.on("", SlowPath, [](const HttpRequestRecord&) {
        HttpAnswer answer = HttpAnswer::Bytes(SlowBody, "application/octet-stream");
        answer.pace = Poco::Timespan(SlowPace.count() * 1000);
        return answer;
    });
}

void SilentPeers::ExpectGivenUpOnce(std::chrono::milliseconds timeout, const std::function<void()>& request)
{
    const auto started = std::chrono::steady_clock::now();
    request();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, timeout - std::chrono::milliseconds(50)) << "given up before its time-out";
    // A time-out that fired twice (once per step of the exchange) took two of them at
    // least; one that fired once took one and whatever a busy machine adds.
    EXPECT_LT(took, timeout * 2) << "the time-out fired more than once";
}

} // namespace VeltraTesting
