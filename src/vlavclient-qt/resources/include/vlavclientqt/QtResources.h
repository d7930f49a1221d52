#pragma once
// The GUI's resource sets: its pictures ("VLAVDialog", ":/images/..."), its catalogues
// ("translations", ":/translations/<language>.qm") and those of the shared Qt library.
// The program and its tests register them once, before they build a window or a page.
void InitVlavclientQtResources();
