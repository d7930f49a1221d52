#pragma once
// The tray's resource sets: its pictures (":/images/systemtray.svg", ":/images/logo.png")
// and its translation catalogues (":/translations/<language>.qm"), with those of the
// shared Qt library. Registered once at start, before a window is built.
#include "qtcommon/QtCommonResources.h"

inline void InitNotifierResources()
{
    InitQtCommonResources();
    Q_INIT_RESOURCE(vlavclient_notifier);
    Q_INIT_RESOURCE(translations);
}
