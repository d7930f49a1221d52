#pragma once
// The buffer handler interface is shared with the remote-scan code.
#include "iobasescan/IBufferHandler.h"
