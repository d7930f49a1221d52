#pragma once
// The module framework lives in a library: the client daemon and the management agent
// share it.
#include "clientmodule/ISettingsManager.h"
