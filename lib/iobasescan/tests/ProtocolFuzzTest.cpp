// The remote-scan message parsers under mutated input: the 38-byte header, the server's
// reading of a client's answers and the client's reading of a server's requests. Nothing
// a peer sends may crash either role or make it read out of bounds (the sanitizer build
// checks the latter). The run is bounded, so it runs with every test run.
#include "RemoteTestSupport.h"

#include "iobasescan/NetIOHandler.h"
#include "iobasescan/PMSerializer.h"
#include "iobasescan/ProtocolHandler.h"

#include "testing/FuzzDriver.h"

#include <gtest/gtest.h>

using namespace VELTRA;
using namespace VELTRA_LACONSTS;
using RemoteTest::channelPair;

namespace {

const std::string Uuid = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

std::string message(uint16_t subcommand, uint16_t code, int64_t offset, int64_t length, const std::string& body)
{
    PMSerializer::MsgHeader h;
    h.subcommand = subcommand;
    h.responseCode = code;
    h.offset = offset;
    h.length = length;
    Poco::UUID(Uuid).copyTo(reinterpret_cast<char*>(h.requestId));
    return PMSerializer::EncodeStruct(h) + body;
}

std::vector<std::string> seeds()
{
    return {
        message(LA_SUBCMD_OPEN, 0, 0, 0, ""),
        message(LA_SUBCMD_CLOSE, 0, 0, 0, ""),
        message(LA_SUBCMD_READ, 0, 0, 16, ""),
        message(LA_SUBCMD_READ_RESP, LA_RESP_READ_OK, 0, 16, std::string(16, 'd')),
        message(LA_SUBCMD_WRITE, 0, 4, 2, ""),
        message(LA_SUBCMD_WRITE_RESP, LA_RESP_WRITE_REFUSED, 0, 0, ""),
        message(LA_SUBCMD_DONE, 0, 0, 2, "OK"),
        message(LA_SUBCMD_DONE, 0, 0, 40, "INFECTED\tEngineA : x : EICAR-Test-File"),
        message(LA_SUBCMD_BDCHUNK, 0, 0, 18, "7|1234|0,10;20,5"),
        std::string(37, '\0'),
    };
}

VeltraTesting::FuzzOptions options()
{
    VeltraTesting::FuzzOptions o;
    o.iterations = 3000;
    o.maxSize = 512;
    o.dictionary = {"|", ";", ",", std::string(8, '\xff'), std::string(8, '\0'), "\x7f\xff\xff\xff"};
    return o;
}

TEST(ProtocolFuzz, HeadersAndMessagesOfEitherRole)
{
    RemoteTest::CacheInPlace cache;
    const auto runs = VeltraTesting::RunMutationFuzz(
        seeds(),
        [](const std::string& input) {
            PMSerializer::MsgHeader header;
            if (PMSerializer::DecodeString(input, header) == 0) {
                EXPECT_EQ(PMSerializer::EncodeStruct(header), input.substr(0, PMSerializer::HeaderSize));
            }
            if (input.empty())
                return; // no message is ever empty on the wire
            {
                // The server reads a client's answer to its read request.
                auto [clientEnd, serverEnd] = channelPair();
                clientEnd->Send(input);
                NetIOHandler remote(serverEnd, Uuid, 64);
                unsigned char buffer[64];
                const int64_t n = remote.Read(buffer, 0, 64);
                EXPECT_LE(n, 64);
            }
            {
                // The client reads a server's request about its file.
                auto [clientEnd, serverEnd] = channelPair();
                serverEnd->Send(input);
                RemoteTest::MemoryHandler file(std::string(100, 'f'));
                ProtocolHandler protocol(clientEnd, Uuid, "");
                protocol.SetBufferHandler(&file);
                PMSerializer::MsgHeader request;
                protocol.Parse(request);
            }
        },
        options());
    EXPECT_GT(runs, 3000u);
}

} // namespace
