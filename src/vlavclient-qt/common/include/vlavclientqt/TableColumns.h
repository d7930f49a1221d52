#pragma once
// TableColumns: the columns of a table (history, quarantine) at the table's width. Every
// column is at least as wide as its heading needs. Columns of short values and of boxes
// take the width their heading, texts and boxes need (a header's own "resize to contents"
// sees no boxes). Where that leaves room, the columns of long texts (paths, job ids) share
// it; where it does not, those columns give way first, down to their heading's width, their
// texts shortened in the middle (the whole text as the cell's tip), then the columns of
// state boxes, whose texts are shortened at the end (the whole state as the box's tip). A
// table may have some long texts give way before the others (texts that matter least) and
// some only together with the state boxes (texts that matter as much). Among the columns
// that give way together the widest gives first, and equally wide ones share what they
// give, so that none is left with a few characters while another keeps its whole text.
// What still does not fit scrolls sideways. The columns are fitted again whenever the
// table's width changes.
#include <QList>

class QTableView;

class TableColumns {
public:
    // When columns of long texts give way, beside the rule above.
    struct GivingWay {
        QList<int> first;      // before the other long texts
        QList<int> withStates; // after them, together with the state boxes
    };
    static void Fit(QTableView* table, const QList<int>& longTextColumns, const GivingWay& order = {});
};
