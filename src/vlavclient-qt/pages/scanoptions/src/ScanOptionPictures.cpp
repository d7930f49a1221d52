/*
 * Registers the picture resources on the first call only, through a static local, and picks a
 * panel's triangle icon.
 */
#include "vlavclientqt/ScanOptionPictures.h"

#include <QString>

void InitScanOptionPictures()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ScanOptionImages);
        return true;
    }();
    (void)done;
}

QIcon ScanOptionPicture(bool open)
{
    return QIcon(open ? QStringLiteral(":/images/down-triangle.png") : QStringLiteral(":/images/right-triangle.png"));
}
