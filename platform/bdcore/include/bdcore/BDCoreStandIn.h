#pragma once
// Extra entry point of the stand-in core, for tests only: counters that show
// how a caller used the core. The real core has no such function.
extern "C" {

struct BDCoreStandInStats {
    long instancesCreated;
    long instancesAlive;
    long scans;
    long initCalls;
    long uninitCalls;
};

typedef void (*BDCoreStandInStatisticsFn)(BDCoreStandInStats* stats);
}

// Name of the ini file beside the library that tests use to steer the core:
//   Version=<text>  Signatures=<count>  InitResult=<code>  ScanDelayMs=<ms>
//   MaxInstances=<n> (CoreNewInstance fails while n instances exist)
#define BDCORE_STANDIN_INI "bdcore.ini"
