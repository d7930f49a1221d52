/*
 * Calls the callbacks the core uses to report findings and to read a scanned object, directly and
 * without loading a core. Each test fills one ScanContext with an object, a profile and sometimes
 * a file handler, then checks the number handed back and what changed in the object, the handler
 * or the log. Entries reach that context through their context pointer, file callbacks take it as
 * last argument. A handler must be opened through its callback before reads succeed, and the abort
 * flag lives outside the context, so it has to be cleared after use.
 */
#include "BDTestSupport.h"

#include "bdav/BDEngine.h"
#include "bdav/FileIOHandler.h"

#include "vlavcommon/ObjectContainer.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using VELTRA::ObjectContainer;
using VELTRA::ScanContext;
using VELTRA::ScanProfile;
using State = ObjectContainer::ScanResult::State;

// A handler that only counts heart beats and serves a fixed size.
class CountingHandler : public VELTRA::FileIOHandler {
public:
    using FileIOHandler::FileIOHandler;
    // The base version does nothing, so this count is the only trace that a progress report
    // reached the handler.
    void HeartBeat() override { ++beats; }
    int beats = 0;
};

// One context is shared by the helpers and the callbacks under test. Handlers are locals of the
// tests, so ctx.handler may be used only while the test's handler is alive.
class CoreCallbacks : public ::testing::Test {
protected:
    // Also called by hand for each row of the findings table, so that findings, state and pack
    // level of one row cannot leak into the next.
    void SetUp() override
    {
        ctx.object = std::make_shared<ObjectContainer>("/scan/archive.zip");
        ctx.profile = new ScanProfile;
        ctx.section = ScanProfile::EngineA;
    }
    // The flag is static state that outlives the fixture: left set, it would make later progress
    // reports answer 8 instead of 1.
    void TearDown() override { VELTRA::AScanEngine::resumeSODArchiveScan(); }

    // Fields not named here stay zero from the value-initialisation. The context pointer is what
    // leads the callback from an entry back to the object and profile of this test.
    __ObjectInfoEntry entry(int32_t status, uint32_t flags, const char* detection, uint32_t pack = 0)
    {
        __ObjectInfoEntry e{};
        e.objectName = "=>inner.exe";
        e.status = status;
        e.flags = flags;
        e.detectionName = detection;
        e.packLevel = pack;
        e.context = &ctx;
        return e;
    }

    VeltraTesting::TempRoot root;
    BDTest::LogCapture log{{"vlavserver.BDEngine"}};
    ScanContext ctx;
};

// Each row is one status report with its options. The same infected entry shows the choice: with
// repair asked and allowed the answer is 10 and nothing is recorded; without permission to modify,
// the answer is 1, the state INFECTED and one finding is added.
TEST_F(CoreCallbacks, FindingsFollowTheEntryStatus)
{
    struct Case {
        const char* label;
        int32_t status;
        uint32_t flags;
        const char* detection;
        uint32_t pack;
        bool disinfect;
        bool mayModify;
        // Matters for entries with a PUP flag: switched off, the finding is still recorded, but
        // the answer is 0 and the state stays as it was.
        bool detectPup;
        // Differs from OK only in the rows where an ignored PUP must leave an earlier verdict or
        // error in place.
        State before;
        uint32_t result;
        State after;
        // Not tied to the state: a PUP flag with status 0x10 makes the object INFECTED with no
        // finding, while an ignored PUP adds one finding to an object that stays OK.
        size_t findings;
        // Taken over from the entry even if the detection has no name (2 stays 2), but left at 0
        // when the answer asks for a repair, although that entry carries 3.
        uint64_t packLevel;
    } cases[] = {
        {"infected", 0x20, 0, "Trojan.X", 0, false, true, true, State::OK, 1, State::INFECTED, 1, 0},
        {"infected without a name", 0x20, 0, "", 2, false, true, true, State::OK, 1, State::OK, 0, 2},
        {"infected, repair asked", 0x20, 0, "Trojan.X", 3, true, true, true, State::OK, 10, State::OK, 0, 0},
        {"infected, repair of what may not be changed", 0x20, 0, "Trojan.X", 3, true, false, true, State::OK, 1,
         State::INFECTED, 1, 3},
        {"second kind of infected", static_cast<int32_t>(0x80000120u), 0, "", 4, false, true, true, State::OK, 1,
         State::INFECTED, 1, 4},
        {"suspicious", 0x40, 0, "Heur.Y", 0, false, true, true, State::OK, 1, State::SUSPICIOUS, 1, 0},
        {"cured", 0x80, 0, "Trojan.X", 0, false, true, true, State::OK, 1, State::CURED, 1, 0},
        {"other status", 0x10, 0, "Z", 0, false, true, true, State::OK, 1, State::OK, 0, 0},
        {"pup detected", 0x20, 0x2000, "PUP.A", 0, false, true, true, State::OK, 1, State::INFECTED, 1, 0},
        {"pup flag alone", 0x10, 0x10000, "PUP.B", 0, false, true, true, State::OK, 1, State::INFECTED, 0, 0},
        {"pup ignored", 0x20, 0x2000, "PUP.A", 0, false, true, false, State::OK, 0, State::OK, 1, 0},
        {"pup ignored keeps infected", 0x20, 0x4000, "PUP.A", 0, false, true, false, State::INFECTED, 0,
         State::INFECTED, 1, 0},
        {"pup ignored keeps suspicious", 0x20, 0x8000, "PUP.A", 0, false, true, false, State::SUSPICIOUS, 0,
         State::SUSPICIOUS, 1, 0},
        {"pup ignored keeps cured", 0x20, 0x2000, "PUP.A", 0, false, true, false, State::CURED, 0, State::CURED, 1, 0},
        {"pup ignored keeps an error", 0x20, 0x2000, "PUP.A", 0, false, true, false, State::ERROR, 0, State::ERROR, 1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the object and profile before the row's options are set; without it the count
        // of findings would add up over the rows.
        SetUp();
        ctx.object->setState(c.before);
        ctx.profile->setValue("EngineA.Disinfect", c.disinfect ? "true" : "false");
        ctx.mayModify = c.mayModify;
        ctx.profile->setValue("common.DetectPUP", c.detectPup ? "true" : "false");
        auto e = entry(c.status, c.flags, c.detection, c.pack);
        EXPECT_EQ(VELTRA::callback_coreUpdate(1, &e), c.result);
        EXPECT_EQ(ctx.object->state(), c.after);
        ASSERT_EQ(ctx.object->count(), c.findings);
        // Rows without findings have no element 0 to look at. The recorded name is the container's
        // path followed directly by the entry's object name.
        if (c.findings) {
            EXPECT_EQ(ctx.object->at(0).name(), "/scan/archive.zip=>inner.exe");
            EXPECT_EQ(ctx.object->at(0).engine(), "EngineA");
            EXPECT_EQ(ctx.object->at(0).virus(), c.detection);
        }
        EXPECT_EQ(ctx.object->packLevel(), c.packLevel);
    }
    EXPECT_TRUE(log.channel().contains("Potentially unwanted program (PUP): PUP.A ignored!",
                                       Poco::Message::PRIO_INFORMATION));
}

TEST_F(CoreCallbacks, ProgressBeatsTheHeartAndHonoursTheAbortFlag)
{
    // The path is never opened: the constructor only stores it, and progress reports need nothing
    // but HeartBeat.
    CountingHandler handler("/nowhere", true);
    ctx.handler = &handler;
    auto e = entry(0, 0, nullptr);
    EXPECT_EQ(VELTRA::callback_coreUpdate(128, &e), 1u);
    VELTRA::AScanEngine::abortSODArchiveScan();
    // The flag changes the answer from 1 to 8 but does not skip the heart beat, which is why three
    // reports give three beats below.
    EXPECT_EQ(VELTRA::callback_coreUpdate(128, &e), 8u);
    VELTRA::AScanEngine::resumeSODArchiveScan();
    EXPECT_EQ(VELTRA::callback_coreUpdate(128, &e), 1u);
    EXPECT_EQ(handler.beats, 3);
    EXPECT_EQ(ctx.object->count(), 0u);
}

// Time is simulated through ctx.now, so no row waits. The limit is inclusive: with 3 seconds, 2500
// ms passes and 3000 ms has expired, while a limit of 0 never expires, even after 100000 seconds.
TEST_F(CoreCallbacks, TimeOutCountsFromTheObjectsStart)
{
    struct Case {
        const char* label;
        const char* limit;
        std::chrono::milliseconds elapsed;
        bool expired;
    } cases[] = {
        {"no limit", "0", 100000s, false},
        {"before the limit", "3", 2500ms, false},
        {"just at the limit", "3", 3000ms, true},
        {"after the limit", "3", 3500ms, true},
    };
    BDTest::CacheApplication app;
    const std::string path = root("/obj");
    BDTest::writeFile(path, "0123456789");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ctx.profile->setValue("common.ScanTimeoutSeconds", c.limit);
        const auto start = ctx.object->StartTime();
        // The function captures start and the row by reference, so it may be called only within
        // this pass of the loop.
        ctx.now = [&] { return start + c.elapsed; };
        EXPECT_EQ(VELTRA::Expired(&ctx), c.expired);

        VELTRA::FileIOHandler handler(path, true);
        ctx.handler = &handler;
        EXPECT_EQ(VELTRA::callback_openFile(&ctx), c.expired ? 0xFFFFFFFFu : 0u);
        unsigned char buf[16];
        // A start value no read of this ten-byte file can give, so an untouched counter can be
        // told from a written one.
        uint32_t done = 77;
        EXPECT_EQ(VELTRA::callback_readFile64(buf, 0, 0, 16, &done, &ctx), c.expired ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(done, c.expired ? 77u : 10u) << "a timed-out read writes nothing";
        // The handler ends with this pass; the context must not keep pointing at it.
        ctx.handler = nullptr;
    }
    // Without an object or profile the time-out test throws, so callbacks that use it have to
    // catch what it raises.
    ScanContext empty;
    EXPECT_THROW(VELTRA::Expired(&empty), Poco::NullPointerException);
}

TEST_F(CoreCallbacks, FileCallbacksMapTheHandlersAnswers)
{
    BDTest::CacheApplication app;
    const std::string path = root("/obj");
    BDTest::writeFile(path, std::string(5000, 'd'));
    VELTRA::FileIOHandler handler(path, true);
    ctx.handler = &handler;
    unsigned char buf[4096];
    uint32_t done = 9, low = 9, high = 9;

    // Without a context the callbacks differ: opening gives 0xFFFFFFFF, the others give 1. The
    // outputs start at 9, so the zeros show that the failing read and size calls still write them.
    EXPECT_EQ(VELTRA::callback_readFile64(buf, 0, 0, 10, &done, nullptr), 1u);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(VELTRA::callback_getFileSize64(&low, &high, nullptr), 1u);
    EXPECT_EQ(low + high, 0u);
    EXPECT_EQ(VELTRA::callback_openFile(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(VELTRA::callback_closeFile(nullptr), 1u);
    EXPECT_EQ(VELTRA::callback_setFileSize64(0, 0, nullptr), 1u);
    EXPECT_EQ(VELTRA::callback_writeFile64(buf, 0, 0, 1, &done, nullptr), 1u);

    ASSERT_EQ(VELTRA::callback_openFile(&ctx), 0u);
    EXPECT_EQ(VELTRA::callback_getFileSize64(&low, &high, &ctx), 0u);
    EXPECT_EQ(low, 5000u);
    EXPECT_EQ(high, 0u);
    // The file has 5000 bytes, so from offset 4096 only 5000 - 4096 = 904 remain. A short read
    // counts as success.
    EXPECT_EQ(VELTRA::callback_readFile64(buf, 4096, 0, 4096, &done, &ctx), 0u);
    EXPECT_EQ(done, 904u) << "clamped to the rest of the file";
    EXPECT_EQ(VELTRA::callback_readFile64(buf, 5000, 0, 4096, &done, &ctx), 0u);
    EXPECT_EQ(done, 0u) << "reading at the end";
    // The third argument is the high half of the offset: 1 there means 4294967296, far behind the
    // end, which gives success with no bytes rather than an error.
    EXPECT_EQ(VELTRA::callback_readFile64(buf, 0, 1, 4096, &done, &ctx), 0u);
    EXPECT_EQ(done, 0u) << "an offset beyond 4 GiB";
    EXPECT_EQ(VELTRA::callback_writeFile64(buf, 0, 0, 4, &done, &ctx), 0xFFFFFFFFu) << "read-only handler";
    EXPECT_EQ(done, 0u);
    // A refused size change is passed on, so the core never reports a repair that did
    // not happen.
    EXPECT_EQ(VELTRA::callback_setFileSize64(0, 0, &ctx), 0xFFFFFFFFu) << "read-only handler";
    EXPECT_EQ(VELTRA::callback_setFileSize64(10, 0, &ctx), 0xFFFFFFFFu) << "no resizing";
    EXPECT_EQ(VELTRA::callback_closeFile(&ctx), 0u);
    // Read returns before noting a block when it got no bytes, so only the 904-byte read is
    // listed. Closing does not clear the list; the handler's Init does.
    EXPECT_EQ(handler.chunks, (std::list<std::pair<int, int>>{{4096, 904}}));
    EXPECT_EQ(handler.ConnectionState(), -6);
}

TEST_F(CoreCallbacks, ExceptionsNeverReachTheCore)
{
    const std::string path = root("/obj");
    BDTest::writeFile(path, "data");
    VELTRA::FileIOHandler handler(path, true);
    ctx.handler = &handler;
    // Has to come before the profile is taken away, as opening tests the time-out too and would
    // fail.
    ASSERT_EQ(VELTRA::callback_openFile(&ctx), 0u);
    ctx.profile = nullptr; // the time-out test throws without a profile
    unsigned char buf[8];
    uint32_t done = 0;
    // The exception becomes the ordinary failure code and a log line, since the calling core
    // cannot be expected to handle a C++ exception.
    EXPECT_EQ(VELTRA::callback_readFile64(buf, 0, 0, 8, &done, &ctx), 0xFFFFFFFFu);
    EXPECT_TRUE(log.contains("readFile64 failed"));
}

} // namespace
