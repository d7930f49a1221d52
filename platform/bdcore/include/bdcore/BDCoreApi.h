#pragma once
// Binary interface of the BD engine core library ("bdcore.so"): the six C entry
// points, the records handed across them and the option and status numbers the
// plug-in uses. The plug-in resolves the entry points at run time; this header
// only describes the records, so both sides agree on every byte offset.
#include <cstddef>
#include <cstdint>

extern "C" {

// Init record handed to CoreInitEx (104 bytes).
struct BDCoreInitRecord {
    uint32_t size;              // 0: 104
    uint32_t useUtf8;           // 4: 1
    const char* pluginsPath;    // 8: signature folder, ends in "/"
    const char* corePath;       // 16: full path of the loaded core library
    void* reserved24[3];        // 24..47
    uint32_t noPluginsHtm;      // 48: 1
    uint32_t reserved52;        // 52
    uint32_t value56;           // 56: 1024
    uint32_t reserved60;        // 60
    void* reserved64[5];        // 64..103
};

// File callbacks. The last argument is always the scan context of the scan.
typedef uint32_t (*BDOpenFileFn)(void* context);
typedef uint32_t (*BDCloseFileFn)(void* context);
typedef uint32_t (*BDReadFile64Fn)(void* buffer, uint32_t offsetLow, uint32_t offsetHigh, uint32_t length,
                                   uint32_t* done, void* context);
typedef uint32_t (*BDWriteFile64Fn)(const void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                                    uint32_t length, uint32_t* done, void* context);
typedef uint32_t (*BDGetFileSize64Fn)(uint32_t* low, uint32_t* high, void* context);
typedef uint32_t (*BDSetFileSize64Fn)(uint32_t low, uint32_t high, void* context);

// File-callback record (option 60), 96 bytes.
struct bdcback64_t {
    uint32_t size;                  // 0: 96
    uint32_t reserved4;             // 4
    BDOpenFileFn openFile;          // 8
    BDCloseFileFn closeFile;        // 16
    void* unused[5];                // 24..63: null
    BDReadFile64Fn readFile64;      // 64
    BDWriteFile64Fn writeFile64;    // 72
    BDGetFileSize64Fn getFileSize64; // 80
    BDSetFileSize64Fn setFileSize64; // 88
};

// Object information entry given to the detection callback.
struct __ObjectInfoEntry {
    uint32_t size;              // 0
    uint32_t reserved4;         // 4
    void* reserved8;            // 8
    const char* objectName;     // 16: name inside the scanned object ("" for the object itself)
    uint32_t reserved24;        // 24
    uint32_t flags;             // 28
    int32_t status;             // 32
    uint32_t reserved36;        // 36
    const char* detectionName;  // 40
    uint32_t packLevel;         // 48
    uint32_t reserved52;        // 52
    void* context;              // 56: the scan context given with option 38
};

// Information record returned by CoreGet(instance, 20, &pointer).
struct BDCoreInfoRecord {
    const char* version;
    uint32_t signatureCount;
};

typedef uint32_t (*BDCoreUpdateFn)(uint32_t code, __ObjectInfoEntry* entry);

typedef int32_t (*CoreInitExFn)(BDCoreInitRecord* record);
typedef int32_t (*CoreUninitFn)();
typedef void* (*CoreNewInstanceFn)();
typedef int32_t (*CoreDeleteInstanceFn)(void* instance);
typedef int32_t (*CoreSetFn)(void* instance, int32_t option, ...);
typedef int32_t (*CoreGetFn)(void* instance, int32_t option, void* out);

} // extern "C"

static_assert(sizeof(void*) == 8, "the core records are laid out for 64-bit pointers");
static_assert(sizeof(BDCoreInitRecord) == 104);
static_assert(offsetof(BDCoreInitRecord, useUtf8) == 4);
static_assert(offsetof(BDCoreInitRecord, pluginsPath) == 8);
static_assert(offsetof(BDCoreInitRecord, corePath) == 16);
static_assert(offsetof(BDCoreInitRecord, noPluginsHtm) == 48);
static_assert(offsetof(BDCoreInitRecord, value56) == 56);

static_assert(sizeof(bdcback64_t) == 96);
static_assert(offsetof(bdcback64_t, openFile) == 8);
static_assert(offsetof(bdcback64_t, closeFile) == 16);
static_assert(offsetof(bdcback64_t, unused) == 24);
static_assert(offsetof(bdcback64_t, readFile64) == 64);
static_assert(offsetof(bdcback64_t, writeFile64) == 72);
static_assert(offsetof(bdcback64_t, getFileSize64) == 80);
static_assert(offsetof(bdcback64_t, setFileSize64) == 88);

static_assert(offsetof(__ObjectInfoEntry, objectName) == 16);
static_assert(offsetof(__ObjectInfoEntry, flags) == 28);
static_assert(offsetof(__ObjectInfoEntry, status) == 32);
static_assert(offsetof(__ObjectInfoEntry, detectionName) == 40);
static_assert(offsetof(__ObjectInfoEntry, packLevel) == 48);
static_assert(offsetof(__ObjectInfoEntry, context) == 56);

static_assert(offsetof(BDCoreInfoRecord, version) == 0);
static_assert(offsetof(BDCoreInfoRecord, signatureCount) == 8);

namespace BDCore {

// Option numbers of CoreSet / CoreGet.
enum Option : int32_t {
    OptScanArchives = 25,
    OptScanArchivesExtra = 26,
    OptScanEmail = 27,
    OptHeuristics = 33,
    OptScanContext = 38,
    OptDetectionCallback = 39,
    OptMaxArchiveDepth = 40,
    OptScan = 55,
    OptFileCallbacks = 60,
    OptFreeMemory = 66,
    Opt69 = 69,
    OptArchiveLimitB = 70,
    OptArchiveLimit = 71,
    Opt87 = 87,
    Opt94 = 94,
    Opt100 = 100,
    OptInternalCache = 102,
    GetInfoRecord = 20,
};

// Scan modes of option 55.
enum ScanMode : int32_t {
    ScanByPath = 1,
    ScanByCallbacks = 3,
    ScanDevice = 4,
};

constexpr uint32_t ProgressCode = 128;

// Results of the detection callback.
constexpr uint32_t CallbackContinue = 1;
constexpr uint32_t CallbackStopArchive = 8;
constexpr uint32_t CallbackDisinfect = 10;

// Status values of an information entry.
constexpr int32_t StatusInfected = 0x20;
constexpr int32_t StatusSuspicious = 0x40;
constexpr int32_t StatusCured = 0x80;
constexpr int32_t StatusInfectedOther = static_cast<int32_t>(0x80000120u);

// Flag bits marking a potentially unwanted program.
constexpr uint32_t PupFlags = 0x1E000;

// Result codes.
constexpr uint32_t ErrPathAccess = 0xC000001Du;
constexpr uint32_t ErrNoMemory = 0xC0000010u;
constexpr uint32_t ErrInvalidParameter = 0xC000000Du;
constexpr uint32_t ErrUnsuccessful = 0xC0000001u;
constexpr uint32_t ErrNotSupported = 0xC00000BBu;
constexpr uint32_t ErrReadFailed = 0xC0000185u;
constexpr uint32_t ErrAccessDenied = 0xC0000022u;

} // namespace BDCore
