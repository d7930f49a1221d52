#pragma once
// TableColumns: the columns of a table (history, quarantine) at the table's width. Every
// column is at least as wide as its heading needs. Columns of short values and of boxes
// take the width their heading, texts and boxes need (a header's own "resize to contents"
// sees no boxes). Where that leaves room, the columns of long texts (paths, job ids) share
// it; where it does not, those columns give way first, down to their heading's width, their
// texts shortened in the middle (the whole text as the cell's tip), then the columns of
// state boxes, whose texts are shortened at the end. What still does not fit scrolls
// sideways. The columns are fitted again whenever the table's width changes.
#include <QList>

class QTableView;

class TableColumns {
public:
    static void Fit(QTableView* table, const QList<int>& longTextColumns);
};
