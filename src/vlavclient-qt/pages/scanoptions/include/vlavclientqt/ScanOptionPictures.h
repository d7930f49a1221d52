#pragma once
// The pictures of the scan-option tabs (and of the scan page's panels): the triangles of
// an open and a closed panel, the marks of an option that is on or off.
#include <QIcon>
#include <QPixmap>

// Registers the pictures' resource set; any number of calls.
void InitScanOptionPictures();
// ":/images/down-triangle.png" for an open panel, ":/images/right-triangle.png" else.
QIcon ScanOptionPicture(bool open);
