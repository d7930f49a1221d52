// Callbacks through which the BD engine core reads the scanned object and
// reports what it found. They run on the scanning thread during the core's scan
// action; no exception may leave them, since the core is C code.
#include "bdav/BDEngine.h"
#include "bdav/IBufferHandler.h"

#include "vlavcommon/ObjectContainer.h"

#include <Poco/Exception.h>

#include <exception>

namespace VELTRA {

using namespace BDCore;
using State = ObjectContainer::ScanResult::State;

namespace {

constexpr uint32_t Failure = 0xFFFFFFFFu;
// Returned when the context, or the handler a callback needs, is missing; callback_openFile
// returns Failure in that case.
constexpr uint32_t NoContext = 1;

Poco::Logger& engineLogger()
{
    return Poco::Logger::get("vlavserver.BDEngine");
}

ScanContext* asContext(void* context)
{
    return static_cast<ScanContext*>(context);
}

// Low 5 and high 1 give 4294967301. The cast has to come before the shift, because shifting a
// 32-bit value by 32 bits is undefined.
uint64_t join(uint32_t low, uint32_t high)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Runs a callback body; an exception becomes a logged failure result.
template <class F> uint32_t guarded(const char* what, F&& body)
{
    // Poco::Exception derives from std::exception, so its handler has to come first, or
    // displayText would never be used.
    try {
        return body();
    } catch (const Poco::Exception& e) {
        engineLogger().error("%s failed: %s", std::string(what), e.displayText());
    } catch (const std::exception& e) {
        engineLogger().error("%s failed: %s", std::string(what), std::string(e.what()));
    }
    return Failure;
}

} // namespace

// Throws without a context or profile, so the callbacks call it inside guarded, which turns the
// exception into Failure. A limit of 0 means no limit, and without an object there is no start
// time to measure from. With a limit of 30, a scan goes on at 29.9 seconds and has expired at
// 30.0.
bool Expired(ScanContext* context)
{
    if (!context || context->profile.isNull())
        throw Poco::NullPointerException("scan time-out test without a profile");
    const unsigned limit = context->profile->ScanTimeoutSeconds();
    if (limit == 0 || !context->object)
        return false;
    const auto now = context->now ? context->now() : std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - context->object->StartTime();
    return elapsed.count() >= static_cast<double>(limit);
}

// A scan that has already expired is refused before any data is read, and so is a context without
// a handler, such as the one scanFilePath builds.
uint32_t callback_openFile(void* context)
{
    ScanContext* ctx = asContext(context);
    if (!ctx)
        return Failure;
    return guarded("openFile", [&]() -> uint32_t {
        if (Expired(ctx) || !ctx->handler)
            return Failure;
        if (ctx->handler->Init())
            return 0;
        engineLogger().error("Cannot open file '%s', Full Disk Access granted?", ctx->object->filePath());
        return Failure;
    });
}

uint32_t callback_closeFile(void* context)
{
    ScanContext* ctx = asContext(context);
    if (!ctx)
        return NoContext;
    // The time limit is not tested here, so the handler is cleaned up after an expired scan too.
    return guarded("closeFile", [&]() -> uint32_t {
        if (ctx->handler)
            ctx->handler->Cleanup();
        return 0;
    });
}

uint32_t callback_getFileSize64(uint32_t* low, uint32_t* high, void* context)
{
    ScanContext* ctx = asContext(context);
    // Both halves are zeroed so that the core finds no leftover value there. Either output pointer
    // may be null.
    if (!ctx || !ctx->handler) {
        if (low)
            *low = 0;
        if (high)
            *high = 0;
        return NoContext;
    }
    return guarded("getFileSize64", [&]() -> uint32_t {
        const uint64_t size = ctx->handler->Size();
        // The cast keeps the low 32 bits: a size of 4294967301 goes out as low 5 and high 1.
        if (low)
            *low = static_cast<uint32_t>(size);
        if (high)
            *high = static_cast<uint32_t>(size >> 32);
        return 0;
    });
}

uint32_t callback_setFileSize64(uint32_t low, uint32_t high, void* context)
{
    ScanContext* ctx = asContext(context);
    if (!ctx || !ctx->handler)
        return NoContext;
    return guarded("setFileSize64", [&]() -> uint32_t {
        // A refused change is passed on: the core must not report a repair that did
        // not happen.
        const uint64_t size = join(low, high);
        const bool done = size == 0 ? ctx->handler->Truncate() : ctx->handler->Resize(size);
        return done ? 0 : Failure;
    });
}

uint32_t callback_readFile64(void* buffer, uint32_t low, uint32_t high, uint32_t length, uint32_t* done,
                             void* context)
{
    ScanContext* ctx = asContext(context);
    if (!ctx || !ctx->handler) {
        if (done)
            *done = 0;
        return NoContext;
    }
    return guarded("readFile64", [&]() -> uint32_t {
        // Tested on every read, which is how a long scan meets its time limit: the core gets
        // Failure instead of data.
        if (Expired(ctx))
            return Failure;
        const int64_t offset = static_cast<int64_t>(join(low, high));
        const uint64_t size = ctx->handler->Size();
        // The comparison is unsigned, so an offset with its top bit set counts as past the end and
        // not as negative. Reading at or past the end succeeds with 0 bytes.
        if (static_cast<uint64_t>(offset) >= size) {
            if (done)
                *done = 0;
            return 0;
        }
        // Cuts the request to what is left: size 1000, offset 900 and length 4096 give 100. The
        // subtraction cannot wrap, because the offset is below the size here.
        const int64_t count = static_cast<int64_t>(std::min<uint64_t>(size - static_cast<uint64_t>(offset), length));
        const int64_t n = ctx->handler->Read(static_cast<unsigned char*>(buffer), offset, count);
        if (done)
            *done = n > 0 ? static_cast<uint32_t>(n) : 0;
        return n < 0 ? Failure : 0;
    });
}

uint32_t callback_writeFile64(const void* buffer, uint32_t low, uint32_t high, uint32_t length, uint32_t* done,
                              void* context)
{
    ScanContext* ctx = asContext(context);
    if (!ctx || !ctx->handler) {
        if (done)
            *done = 0;
        return NoContext;
    }
    // Unlike a read, a write tests no time limit and is not cut to the current size; what happens
    // beyond the end is up to the handler.
    return guarded("writeFile64", [&]() -> uint32_t {
        const int64_t n = ctx->handler->Write(static_cast<const unsigned char*>(buffer),
                                              static_cast<int64_t>(join(low, high)), static_cast<int64_t>(length));
        if (done)
            *done = n > 0 ? static_cast<uint32_t>(n) : 0;
        return n < 0 ? Failure : 0;
    });
}

// Serves two kinds of call. The progress code keeps the handler alive and may stop an archive;
// other codes deliver a finding, whose status is turned into results on the object. The return
// value tells the core whether to go on, stop the archive or disinfect.
uint32_t callback_coreUpdate(uint32_t code, __ObjectInfoEntry* entry)
{
    ScanContext* ctx = entry ? asContext(entry->context) : nullptr;
    if (code == ProgressCode) {
        if (ctx && ctx->handler) {
            // A failed heartbeat is dropped: it must not throw into the core, and it does not end
            // the scan.
            try {
                ctx->handler->HeartBeat();
            } catch (...) {
            }
        }
        return AScanEngine::isSODArchiveScanAborted() ? CallbackStopArchive : CallbackContinue;
    }
    if (!ctx || !ctx->object || ctx->profile.isNull())
        return CallbackContinue;
    try {
        ObjectContainer& object = *ctx->object;
        // Taken before the switch can add a result, because the PUP branch below may have to
        // restore it.
        const State before = object.state();
        const std::string detection = entry->detectionName ? entry->detectionName : "";
        // This joined name also ties a later cure to its pending repair, so both have to be built
        // the same way.
        const std::string name = object.filePath() + (entry->objectName ? entry->objectName : "");
        const std::string engine = ScanProfile::sectionToString(ctx->section);
        uint32_t result = CallbackContinue;
        switch (static_cast<uint32_t>(entry->status)) {
        case static_cast<uint32_t>(StatusInfected):
            // A permitted repair is not recorded as an infection yet. It waits in repairs until
            // the core reports a cure under the same name, or until SettleRepairs records it as
            // INFECTED after the scan.
            if (ctx->profile->disinfect(ctx->section) && ctx->mayModify) {
                result = CallbackDisinfect;
                ctx->repairs.push_back({name, detection, entry->packLevel});
                break;
            }
            if (!detection.empty())
                object.addScanResult(ObjectContainer::ScanResult::INFECTED, name, engine, detection, 0);
            if (entry->packLevel != 0)
                object.setPackLevel(entry->packLevel);
            break;
        case static_cast<uint32_t>(StatusInfectedOther):
            object.addScanResult(ObjectContainer::ScanResult::INFECTED, name, engine, detection, 0);
            if (entry->packLevel != 0)
                object.setPackLevel(entry->packLevel);
            break;
        case static_cast<uint32_t>(StatusSuspicious):
            object.addScanResult(ObjectContainer::ScanResult::SUSPICIOUS, name, engine, detection, 0);
            break;
        case static_cast<uint32_t>(StatusCured):
            object.addScanResult(ObjectContainer::ScanResult::CURED, name, engine, detection, 0);
            // Without this, SettleRepairs would report the cured object as infected.
            std::erase_if(ctx->repairs, [&](const ScanContext::Repair& r) { return r.name == name; });
            break;
        default:
            break;
        }
        // One matching bit is enough. With PUP detection on, the object becomes INFECTED even
        // where the switch recorded only a suspicion.
        if (entry->flags & PupFlags) {
            if (ctx->profile->DetectPup()) {
                object.setState(ObjectContainer::ScanResult::INFECTED);
                return result;
            }
            engineLogger().information("Potentially unwanted program (PUP): %s ignored!", detection);
            // Ignoring the PUP takes back only what this finding did: whatever the
            // object held before it (a detection, a cure, an error) stays.
            object.setState(before);
            return 0;
        }
        return result;
    } catch (const std::exception& e) {
        engineLogger().error("Cannot record a finding: %s", std::string(e.what()));
        return CallbackContinue;
    }
}

// Entries still listed are repairs that were requested but never confirmed, so they count as
// infections. The list is cleared at the end, so a second call adds nothing.
void SettleRepairs(ScanContext& context)
{
    if (!context.object)
        return;
    const std::string engine = ScanProfile::sectionToString(context.section);
    for (const auto& repair : context.repairs) {
        context.object->addScanResult(ObjectContainer::ScanResult::INFECTED, repair.name, engine, repair.detection, 0);
        if (repair.packLevel != 0)
            context.object->setPackLevel(repair.packLevel);
    }
    context.repairs.clear();
}

uint32_t callback_coreObject(__ObjectInfoEntry*, unsigned, unsigned, void*)
{
    return 0;
}

} // namespace VELTRA
