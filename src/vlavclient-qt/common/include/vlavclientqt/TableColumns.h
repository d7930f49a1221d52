#pragma once
// TableColumns: the columns of a report table (history, quarantine) at the window's size.
// Columns of short values and of state or reaction boxes take the width their header,
// texts and boxes need (a header's own "resize to contents" sees no boxes), and the
// columns of file paths share what is left, their texts shortened in the middle, so that
// the table needs no scrolling sideways to show its boxes.
#include <QList>

class QTableWidget;

class TableColumns {
public:
    static void Fit(QTableWidget* table, const QList<int>& pathColumns);
};
