#pragma once
// The queue lives in the common library: the report pages read into it in the daemon
// and in the management agent alike.
#include "vlavcommon/threadsafe_queue.h"
