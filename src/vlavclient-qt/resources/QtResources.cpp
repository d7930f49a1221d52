/*
 * Registers the GUI's and shared library's compiled-in Qt resource sets.
 */
#include "vlavclientqt/QtResources.h"

#include "qtcommon/QtCommonResources.h"

void InitVlavclientQtResources()
{
    Q_INIT_RESOURCE(VLAVDialog);
    Q_INIT_RESOURCE(translations);
    InitQtCommonResources();
}
