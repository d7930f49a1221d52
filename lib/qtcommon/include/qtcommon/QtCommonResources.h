#pragma once
// The resource sets of this library: its pictures (":/images/status.svgz",
// ":/images/systemtray.png") and its translation catalogues
// (":/translations/VlQtCommon-<language>.qm"). A program that links the library
// registers them once at start, before it builds a window. The programs' own resource
// sets must not use these names again.
#include <QtGlobal>

inline void InitQtCommonResources()
{
    Q_INIT_RESOURCE(VlQtCommonImages);
    Q_INIT_RESOURCE(VlQtCommonTranslations);
}
