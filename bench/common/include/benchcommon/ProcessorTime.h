#pragma once
// Processor time the benchmarks charge to the programs they measure.
#include <sys/types.h>

namespace VeltraBench {

// Processor time (user and system) the process has used so far, in seconds; 0 when it
// cannot be read.
double ProcessorSeconds(pid_t pid);

// The same for this process's children that have ended and been waited for.
double EndedChildrenProcessorSeconds();

} // namespace VeltraBench
