/* An engine library that lacks one entry point (VLAVRelease), for the test of
   a start that cannot bind every symbol. */
#include <stdint.h>

int32_t VLAVInitialize(const char* folder) { (void)folder; return 0; }
int32_t VLAVInitThread(void) { return 0; }
void VLAVSetCallback(void* callback) { (void)callback; }
int32_t VLAVScanFile(const char* path, void* context) { (void)path; (void)context; return 0; }
int32_t VLAVUpdate(const char* folder, void* callback, void* context) { (void)folder; (void)callback; (void)context; return 0; }
int32_t VLAVSetStringValue(const char* name, const char* value) { (void)name; (void)value; return 0; }
void VLAVSetIntegerValue(const char* name, int64_t value, void* enabled) { (void)name; (void)value; (void)enabled; }
const char* VLAVGetStringValue(const char* name) { (void)name; return 0; }
int32_t VLAVGetIntegerValue(const char* name, int64_t* value) { (void)name; (void)value; return 0; }
const char* VLAVGetVersion(void) { return "0"; }
void VLAVReleaseThread(void) {}
