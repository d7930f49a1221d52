/*
 * Checks the remote-scan protocol from both ends without a network: the form of the header, the
 * client's scan loop and the server's reading of answers. Scan blocks until the scan is over, so
 * one of the two sides runs on a thread of its own, and a state that a thread writes is compared
 * after its join. The other end is played by NetIOHandler, by ProtocolHandler or by hand-built
 * messages. Tests that compare hashes first put a cache in place, because hashing goes through one
 * process-wide pointer.
 */
#include "RemoteTestSupport.h"

#include "iobasescan/NetIOHandler.h"
#include "iobasescan/PMSerializer.h"
#include "iobasescan/ProtocolHandler.h"

#include "testing/TempRoot.h"

#include <Poco/UUIDGenerator.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace VELTRA;
using namespace VELTRA_LACONSTS;
using RemoteTest::channelPair;

namespace {

// Builds a message by hand, so that a test can send what a correct peer would not: length goes
// into the header as given and is not compared with the body. The command keeps its default value.
// The uuid must be well-formed, since the Poco constructor throws on anything else.
std::string message(uint16_t subcommand, uint16_t code, int64_t offset, int64_t length, const std::string& body,
                    const std::string& uuid)
{
    PMSerializer::MsgHeader h;
    h.subcommand = subcommand;
    h.responseCode = code;
    h.offset = offset;
    h.length = length;
    Poco::UUID id(uuid);
    id.copyTo(reinterpret_cast<char*>(h.requestId));
    return PMSerializer::EncodeStruct(h) + body;
}

// Keeps empty fields, so positions stay fixed: "a||b" gives three entries and an empty text gives
// one empty entry.
std::vector<std::string> fields(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find('|', start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

const std::string Uuid = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

} // namespace

TEST(PMSerializerTest, WireFormAndStates)
{
    PMSerializer::MsgHeader h;
    h.subcommand = 2;
    h.offset = 4096;
    h.length = 8192;
    const std::string wire = PMSerializer::EncodeStruct(h);
    // Integers travel big-endian: command 1 (the default), subcommand 2 and response code 0 in two
    // bytes each, 4096 as 0x1000 and 8192 as 0x2000 in eight bytes each, then 16 bytes of request
    // id, 38 in all. The explicit lengths are needed because a literal taken as a C string ends at
    // its first zero byte.
    const std::string expected = std::string("\x00\x01\x00\x02\x00\x00", 6) + std::string("\0\0\0\0\0\0\x10\0", 8) +
                                 std::string("\0\0\0\0\0\0\x20\0", 8) + std::string(16, '\0');
    EXPECT_EQ(wire, expected);

    PMSerializer::MsgHeader full;
    full.command = 0xBEEF;
    full.subcommand = 7;
    full.responseCode = 4;
    // A negative offset and a length wider than 32 bits show that sign and full width survive the
    // round trip.
    full.offset = -5;
    full.length = 0x123456789ALL;
    Poco::UUID(Uuid).copyTo(reinterpret_cast<char*>(full.requestId));
    PMSerializer::MsgHeader back;
    ASSERT_EQ(PMSerializer::DecodeString(PMSerializer::EncodeStruct(full) + "body", back), 0);
    EXPECT_EQ(back, full);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(full.requestId), 4), std::string("\x6b\xa7\xb8\x10", 4));
    EXPECT_EQ(PMSerializer::DecodeString(wire.substr(0, 37), back), -1);

    // 2, which Scan returns after a DONE, has no text of its own, so the text alone does not tell
    // it from -8.
    const std::pair<int, const char*> texts[] = {{2, "unknown state"}, {-8, "unknown state"},
                                                 {-6, "failed to read from disk"}, {-7, "failed to write to disk"},
                                                 {3, "client aborted scan"}, {-104, "connection reset by peer"},
                                                 {1, "connected"}, {-5, "inconsistent messages"}};
    for (const auto& [state, text] : texts)
        EXPECT_STREQ(Connection::EnumToString(state), text) << state;
}

TEST(ProtocolTest, ClientAndServerRolesScanAFileTogether)
{
    RemoteTest::CacheInPlace cache;
    std::string content(25000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    auto [clientEnd, serverEnd] = channelPair();
    RemoteTest::MemoryHandler file(content);
    ProtocolHandler client(clientEnd, "", "abc");
    CacheKey key;
    key.fileId = 7;
    key.contentHash = 99;
    key.cacheKeyCode = 1;
    int clientState = 0;
    std::thread clientThread([&] { clientState = client.Scan(&file, 5, key, true, 2048); });

    std::string line;
    ASSERT_GT(serverEnd->Read(line), 0);
    ASSERT_EQ(line.rfind("SOD#ioscan:", 0), 0u) << line;
    const auto f = fields(line.substr(std::string("SOD#ioscan:").size()));
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[0], client.RequestID());
    // After the request id come the file size, the second argument of Scan and the file id; 2048
    // and 99 are the last argument and the stored hash. The bool and cacheKeyCode are both 1 here,
    // so this line does not settle which of them comes first.
    EXPECT_EQ((std::vector<std::string>(f.begin() + 1, f.end())),
              (std::vector<std::string>{"25000", "5", "7", "1", "2048", "99", "1"}));

    std::time_t now = 1000;
    NetIOHandler remote(serverEnd, f[0], 25000, [&now] { return now; });
    std::string read(content.size(), '\0');
    // 25000 bytes in blocks of 4096 take seven reads, the last one of 25000 - 24576 = 424 bytes.
    for (int64_t offset = 0; offset < 25000; offset += 4096) {
        const int64_t length = std::min<int64_t>(4096, 25000 - offset);
        ASSERT_EQ(remote.Read(reinterpret_cast<unsigned char*>(read.data()) + offset, offset, length), length);
        remote.HeartBeat(); // the same second: no keep-alive after the first
        // The clock moves one second after the first block and then stands still, so the seven
        // HeartBeat calls send a single keep-alive in total.
        now += offset == 0 ? 1 : 0;
    }
    EXPECT_EQ(read, content);
    // A WRITE is refused by the client; the state stays "connected".
    EXPECT_EQ(remote.Write(reinterpret_cast<const unsigned char*>("x"), 0, 1), 0);
    EXPECT_EQ(remote.ConnectionState(), 1);
    const std::string result = "INFECTED\tEngineA : x : EICAR-Test-File";
    // End sends the DONE that lets Scan return. Joining the client before this call would leave it
    // waiting until the channel's read times out.
    EXPECT_GT(remote.End(result), 0);
    clientThread.join();

    EXPECT_EQ(clientState, Connection::FINISHED);
    EXPECT_EQ(client.ScanResult(), result);
    EXPECT_EQ(file.ends, 1);
    EXPECT_NE(remote.contentHash, 0u);
    // The client hashes in its file handler's Read and the server on its own side, so equal values
    // mean that both saw the same blocks. Scan has put this hash into its key in place of the 99
    // passed in.
    EXPECT_EQ(client.GetCacheKey().contentHash, remote.contentHash);
    EXPECT_EQ(file.chunks, remote.chunks);
    EXPECT_EQ(remote.hashedBytes, 25000u);
    // Request line, 7 READ answers, one WRITE answer: the keep-alive went the other way.
    EXPECT_EQ(clientEnd->sent, 9);
    // Seven READs, one WRITE, the DONE and one keep-alive. The client answers neither of the last
    // two, or its own count would be above 9.
    EXPECT_EQ(serverEnd->sent, 7 + 1 + 1 + 1);
}

TEST(ProtocolTest, RequestLinePrefixFollowsTheProfileName)
{
    const std::pair<std::string, std::string> cases[] = {{"SOA", "SOA#ioscan:"}, {"abc", "SOD#ioscan:"},
                                                         {"", "ioscan:"}, {"SOD", "SOD#ioscan:"}};
    for (const auto& [profile, prefix] : cases) {
        auto [clientEnd, serverEnd] = channelPair();
        RemoteTest::MemoryHandler file("0123456789");
        ProtocolHandler client(clientEnd, Uuid, profile);
        std::thread server([&, s = serverEnd] {
            std::string line;
            s->Read(line);
            EXPECT_EQ(line, prefix + Uuid + "|10|0|0|0|0|0|0") << profile;
            s->Close();
        });
        EXPECT_EQ(client.Scan(&file, 0, CacheKey{}, false, 0), Connection::INCONSISTENT_MESSAGES);
        server.join();
    }
    ProtocolHandler none(channelPair().first, "", "");
    // The missing handler decides the result, not the connection: the other end of this temporary
    // pair is already destroyed and closed, which would otherwise give INCONSISTENT_MESSAGES as
    // above.
    EXPECT_EQ(none.Scan(nullptr, 0, CacheKey{}, false, 0), Connection::DISK_READ_FAILED);
}

TEST(ProtocolTest, ServerSideAnswersAreJudged)
{
    struct Case {
        const char* name;
        std::string wire;
        int64_t want;
        int expected;
    };
    const std::string data120(120, 'd');
    // want is the number of bytes asked for, expected the returned state. A whole answer shorter
    // than want gives -3 (60 for 100), a header that announces more than follows gives 2 (200
    // against 60), and a longer answer passes with 1. A keep-alive brings no data, so in place of
    // a read answer it gives -3 too.
    const Case cases[] = {
        {"37 bytes", message(LA_SUBCMD_READ_RESP, 0, 0, 0, "", Uuid).substr(0, 37), 100, -5},
        {"subcommand 9", message(9, 0, 0, 0, "", Uuid), 100, -5},
        {"short answer", message(LA_SUBCMD_READ_RESP, 0, 0, 60, std::string(60, 'd'), Uuid), 100, -3},
        {"announces more", message(LA_SUBCMD_READ_RESP, 0, 0, 200, std::string(60, 'd'), Uuid), 100, 2},
        {"longer answer", message(LA_SUBCMD_READ_RESP, 0, 0, 120, data120, Uuid), 100, 1},
        {"close", message(LA_SUBCMD_CLOSE, 0, 0, 0, "", Uuid), 100, 3},
        {"write refused", message(LA_SUBCMD_WRITE_RESP, 4, 0, 0, "", Uuid), 100, 2},
        {"keep-alive", message(LA_SUBCMD_OPEN, 0, 0, 0, "", Uuid), 100, -3},
        {"foreign uuid", message(LA_SUBCMD_READ_RESP, 0, 0, 4, "abcd", "00000000-0000-0000-0000-000000000001"), 4, 1},
    };
    for (const Case& c : cases) {
        auto [clientEnd, serverEnd] = channelPair();
        clientEnd->Send(c.wire);
        ProtocolHandler server(serverEnd, Uuid, "");
        std::string buffer(static_cast<size_t>(c.want), '\0');
        EXPECT_EQ(server.Parse(buffer.data(), c.want), c.expected) << c.name;
        if (c.expected == 1) {
            // The two sizes cancel out and leave 38, the end of the header. For the longer answer
            // the wire has 158 bytes: 158 - 120 = 38, and the buffer must hold the first 100 of
            // the 120 data bytes.
            EXPECT_EQ(buffer, c.wire.substr(c.wire.size() - (c.wire.size() - 38), static_cast<size_t>(c.want)))
                << c.name;
        }
    }
    auto [clientEnd, serverEnd] = channelPair();
    clientEnd->Send(message(LA_SUBCMD_WRITE_RESP, 3, 0, 0, "", Uuid));
    PMSerializer::MsgHeader h;
    EXPECT_EQ(ProtocolHandler(serverEnd, Uuid, "").Parse(h), 1);
    clientEnd->Close();
    EXPECT_EQ(ProtocolHandler(serverEnd, Uuid, "").Parse(h), -5);
}

TEST(ProtocolTest, RequestIdsOfTheConstructor)
{
    auto end = channelPair().first;
    EXPECT_EQ(ProtocolHandler(end, Uuid, "").RequestID(), Uuid);
    // Text that is no UUID gives the null id and no exception, while an empty text asks for a new
    // id, different for each handler.
    EXPECT_EQ(ProtocolHandler(end, "abc", "").RequestID(), Poco::UUID::null().toString());
    const std::string fresh = ProtocolHandler(end, "", "").RequestID();
    EXPECT_NE(fresh, Poco::UUID::null().toString());
    EXPECT_NE(fresh, ProtocolHandler(end, "", "").RequestID());
}

TEST(ProtocolTest, NetworkHandlerStopsAfterAFailedAnswer)
{
    RemoteTest::CacheInPlace cache;
    auto [clientEnd, serverEnd] = channelPair();
    NetIOHandler remote(serverEnd, Uuid, 100);
    clientEnd->Send(message(LA_SUBCMD_READ_RESP, 0, 0, 60, std::string(60, 'd'), Uuid));
    unsigned char buffer[100];
    EXPECT_EQ(remote.Read(buffer, 0, 100), 0);
    EXPECT_EQ(remote.ConnectionState(), Connection::INCOMPLETE_MESSAGE);
    EXPECT_EQ(serverEnd->sent, 1);
    // After the first failure the handler returns -1 without asking the client again, so the count
    // of sent messages stays at 1. The 60 bytes that did arrive are in no chunk.
    EXPECT_EQ(remote.Read(buffer, 0, 100), -1);
    EXPECT_EQ(serverEnd->sent, 1);
    EXPECT_TRUE(remote.chunks.empty());

    // End on a connection the peer has closed still computes the content hash.
    clientEnd->Close();
    // A channel's Close shuts only its outgoing direction. The client's Close ends the reads of
    // serverEnd; this one is what makes the Send of serverEnd fail.
    serverEnd->Close();
    EXPECT_LE(remote.End("OK"), 0);
    EXPECT_NE(remote.contentHash, 0u);
}

// The server never changes a client's file, so it never claims to have: a repair asked
// of a remote file fails, and the engine reports the detection instead of a cure.
TEST(ProtocolTest, NetworkHandlerRefusesToChangeTheRemoteFile)
{
    auto [clientEnd, serverEnd] = channelPair();
    NetIOHandler remote(serverEnd, Uuid, 100);
    EXPECT_FALSE(remote.Truncate());
    EXPECT_FALSE(remote.Resize(10));
    EXPECT_EQ(serverEnd->sent, 0) << "nothing asked of the client";
}

TEST(ProtocolTest, ChunkRequestIsSettledByTheClient)
{
    RemoteTest::CacheInPlace cache;
    VeltraTesting::TempDir dir;
    const std::string path = dir / "file.bin";
    const std::string content(20000, 'q');
    std::ofstream(path, std::ios::binary) << content;
    const std::list<std::pair<int, int>> chunks{{0, 4096}, {8192, 512}};
    // HashBDChunks works on a path, so the content also goes into a real file. The handlers below
    // get the same bytes and that path as their name, and the cache stays in place, so the client
    // can arrive at the same hash.
    const unsigned storedHash = cache.cache.HashBDChunks(path.c_str(), chunks);

    {
        auto [clientEnd, serverEnd] = channelPair();
        CacheKey key;
        key.fileId = 7;
        key.contentHash = 99;
        ASSERT_TRUE(ProtocolHandler::SendBDChunkRequest(serverEnd, Uuid, key, chunks));
        std::string wire;
        clientEnd->Read(wire);
        EXPECT_EQ(wire.substr(38), "7|99|0,4096;8192,512");
        // 20 is the size of the body: "7|99|" has 5 characters, "0,4096" 6, the semicolon 1 and
        // "8192,512" 8.
        EXPECT_EQ(wire.substr(0, 38), message(LA_SUBCMD_BDCHUNK, 0, 0, 20, "", Uuid));
        ASSERT_TRUE(ProtocolHandler::SendBDChunkRequest(serverEnd, Uuid, CacheKey{}, {}));
        clientEnd->Read(wire);
        EXPECT_EQ(wire.substr(38), "0|0");
    }

    struct Case {
        const char* name;
        std::string body;
        bool hit;
    };
    // A body with a missing field or a broken pair is treated like a differing hash: the client
    // falls back to a full scan and reports no error.
    const Case cases[] = {
        {"hashes match", "7|" + std::to_string(storedHash) + "|0,4096;8192,512", true},
        {"hashes differ", "7|" + std::to_string(storedHash + 1) + "|0,4096;8192,512", false},
        {"third field missing", "7|" + std::to_string(storedHash), false},
        {"bad pair", "7|" + std::to_string(storedHash) + "|0,4096;8192,5x2", false},
    };
    for (const Case& c : cases) {
        auto [clientEnd, serverEnd] = channelPair();
        RemoteTest::MemoryHandler file(content, path);
        ProtocolHandler client(clientEnd, Uuid, "");
        CacheKey key;
        key.fileId = 7;
        int state = 0;
        std::thread t([&] { state = client.Scan(&file, 0, key, false, 0); });
        std::string line;
        serverEnd->Read(line);
        serverEnd->Send(message(LA_SUBCMD_BDCHUNK, 0, 0, static_cast<int64_t>(c.body.size()), c.body, Uuid));
        if (!c.hit) {
            std::string forced;
            ASSERT_GT(serverEnd->Read(forced), 0) << c.name;
            // On a miss the client sends its request line again with an f in front, and a DONE
            // ends that scan as usual. The fields after this prefix are not compared.
            EXPECT_EQ(forced.rfind("fioscan:" + Uuid + "|20000|0|7|1|0|", 0), 0u) << c.name << forced;
            serverEnd->Send(message(LA_SUBCMD_DONE, 0, 0, 2, "OK", Uuid));
        }
        t.join();
        EXPECT_EQ(state, 2) << c.name;
        // On a hit the server has sent no DONE, so the client has set this OK itself.
        EXPECT_EQ(client.ScanResult(), "OK") << c.name;
        EXPECT_EQ(clientEnd->sent, c.hit ? 1 : 2) << c.name;
    }
}

TEST(ProtocolTest, ClientAnswersReadsWritesAndDone)
{
    // A READ past the end of the local file gets an empty answer and ends the scan.
    {
        auto [clientEnd, serverEnd] = channelPair();
        RemoteTest::MemoryHandler file("0123456789");
        ProtocolHandler client(clientEnd, Uuid, "");
        int state = 0;
        std::thread t([&] { state = client.Scan(&file, 0, CacheKey{}, false, 0); });
        std::string line;
        serverEnd->Read(line);
        ProtocolHandler(serverEnd, Uuid, "").SendWrite(0, 4, nullptr);
        std::string answer;
        serverEnd->Read(answer);
        EXPECT_EQ(answer, message(LA_SUBCMD_WRITE_RESP, LA_RESP_WRITE_REFUSED, 0, 0, "", Uuid));
        // Offset 10 is the first position after the ten bytes, so the file handler returns 0 and
        // the client answers with length 0 and LA_RESP_READ_FAILED. The refused WRITE before it
        // did not end the scan; this READ does.
        ProtocolHandler(serverEnd, Uuid, "").SendRead(10, 4);
        serverEnd->Read(answer);
        t.join();
        EXPECT_EQ(answer, message(LA_SUBCMD_READ_RESP, LA_RESP_READ_FAILED, 0, 0, "", Uuid));
        EXPECT_EQ(state, Connection::INCOMPLETE_MESSAGE);
        EXPECT_EQ(client.ScanResult(), "");
    }
    // A DONE reaching an endpoint without a buffer handler is taken without one.
    {
        auto [clientEnd, serverEnd] = channelPair();
        ProtocolHandler endpoint(serverEnd, Uuid, "");
        clientEnd->Send(message(LA_SUBCMD_DONE, 0, 0, 5, "HELLO", Uuid));
        PMSerializer::MsgHeader h;
        EXPECT_EQ(endpoint.Parse(h), Connection::FINISHED);
        EXPECT_EQ(endpoint.ScanResult(), "HELLO");
        // The header announces 50 bytes and 5 follow, so this DONE is refused. The endpoint still
        // parses the messages after it.
        clientEnd->Send(message(LA_SUBCMD_DONE, 0, 0, 50, "HELLO", Uuid));
        EXPECT_EQ(endpoint.Parse(h), Connection::INCONSISTENT_MESSAGES);
        // Without a buffer handler there is nothing to read from. The failure shows in the
        // returned state alone; no answer goes out, as the count of 0 below confirms.
        clientEnd->Send(message(LA_SUBCMD_READ, 0, 0, 5, "", Uuid));
        EXPECT_EQ(endpoint.Parse(h), Connection::INCONSISTENT_MESSAGES);
        clientEnd->Send(message(LA_SUBCMD_BDCHUNK, 0, 0, 5, "1|2|3", Uuid));
        EXPECT_EQ(endpoint.Parse(h), Connection::CONNECTED);
        EXPECT_EQ(serverEnd->sent, 0);
    }
}

TEST(ProtocolTest, InformationRequests)
{
    auto [clientEnd, serverEnd] = channelPair();
    std::thread server([s = serverEnd] {
        std::string word;
        s->Read(word);
        s->Send("base:" + word);
        s->Read(word);
        s->Send("core:" + word);
    });
    // These requests are bare words without a header, and the reply is returned unchanged.
    EXPECT_EQ(ProtocolHandler::getBaseInfo(clientEnd), "base:baseinfo");
    EXPECT_EQ(ProtocolHandler::getCoreInfo(clientEnd), "core:coreinfo");
    server.join();
    serverEnd->Close();
    clientEnd->Close();
    EXPECT_EQ(ProtocolHandler::getBaseInfo(clientEnd), "");
}
