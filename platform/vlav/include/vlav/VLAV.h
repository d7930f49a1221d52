#pragma once
// Calling interface of the maker's engine library "vlav.so": the twelve entry
// points the own-engine plug-in binds by name, their argument and result types
// and the two callbacks. Shared by the binding and by our stand-in library.
#include <cstdint>

namespace VLAV {

// Status codes returned by the entry points; 0 is success.
enum VLAVError : int32_t {
    Success = 0,
    EngineNotInitialized = 1,
    ScanAborted = 2,
    FileNotReadable = 3,
    InvalidHandle = 4,
    UnknownError = 9999,
};

// Statuses reported through the scan callback.
enum VLAVStatus : int32_t {
    StatusProgress = 1,   // an object is about to be scanned; false stops the scan
    StatusObjectDone = 2, // an object has been scanned
    StatusProblem = 6,    // the object could not be scanned completely
    StatusInfected = 7,   // a detection; the message is the detection name
};

// Update callback codes (VLAVUpdate).
enum VLAVUpdateCode : uint32_t {
    UpdateProgress = 10,
    UpdateError = 100,
    UpdateErrorWrite = 101,
    UpdateCorrupt = 102,
    UpdateRemoveFile = 103,
    UpdateNewDatabase = 104,
    UpdateOldDatabase = 105,
};

// What the library reports about one scanned object.
struct ScanData {
    const char* stream;  // the object: the file or an object inside it
    const char* stage;   // the scan stage that reported
    const char* message; // for a detection, the detection name
};

using ScanCallback = bool (*)(VLAVStatus status, ScanData* data, void* context, bool& unused);
using UpdateCallback = void (*)(void* context, uint32_t code, const char* text);

} // namespace VLAV

extern "C" {
using VLAVInitialize_t = VLAV::VLAVError (*)(const char* signatureFolder);
using VLAVScanFile_t = VLAV::VLAVError (*)(const char* path, void* context);
using VLAVGetStringValue_t = const char* (*)(const char* name);
using VLAVGetIntegerValue_t = VLAV::VLAVError (*)(const char* name, int64_t* value);
using VLAVSetStringValue_t = VLAV::VLAVError (*)(const char* name, const char* value);
using VLAVSetIntegerValue_t = void (*)(const char* name, int64_t value, bool& enabled);
using VLAVUpdate_t = VLAV::VLAVError (*)(const char* signatureFolder, VLAV::UpdateCallback callback,
                                         void* context);
using VLAVInitThread_t = VLAV::VLAVError (*)();
using VLAVReleaseThread_t = void (*)();
using VLAVGetVersion_t = const char* (*)();
using VLAVSetCallback_t = void (*)(VLAV::ScanCallback callback);
using VLAVRelease_t = void (*)();
}
