/* A core library that lacks one entry point (CoreGet), for the test of a start
   that cannot resolve every function. */
#include <stdint.h>

int32_t CoreInitEx(void* record) { (void)record; return 0; }
int32_t CoreUninit(void) { return 0; }
void* CoreNewInstance(void) { return 0; }
int32_t CoreDeleteInstance(void* instance) { (void)instance; return 0; }
int32_t CoreSet(void* instance, int32_t option, ...) { (void)instance; (void)option; return 0; }
