#include "vlavclientqt/TableColumns.h"

#include "vlavclientqt/StateBox.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>

#include <algorithm>

namespace {

// The width a cell's widget needs. A state box shows one state that does not change while
// it is on screen: room for that text is enough (its own size hint makes room for every
// state it could show).
int WidthOf(const QWidget* cell)
{
    const auto* box = qobject_cast<const QComboBox*>(cell);
    if (!box || !box->property(StateBox::ShownTextOnly).toBool())
        return cell->sizeHint().width();
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.currentText = box->currentText();
    const QSize text(box->fontMetrics().horizontalAdvance(box->currentText()), box->fontMetrics().height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width();
}

} // namespace

void TableColumns::Fit(QTableWidget* table, const QList<int>& pathColumns)
{
    QHeaderView* header = table->horizontalHeader();
    table->setTextElideMode(Qt::ElideMiddle);
    // Where a path column gets less room than its heading, the heading says so ("…").
    header->setTextElideMode(Qt::ElideRight);
    // What a cell draws around its text: the focus frame's margins and a pixel each side.
    const int textMargin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 2;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (pathColumns.contains(column)) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
            continue;
        }
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        // Measured here: the view's own measure takes a state box's room for every state.
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < table->rowCount(); ++row) {
            if (const QWidget* cell = table->cellWidget(row, column))
                width = std::max(width, WidthOf(cell));
            else if (const QTableWidgetItem* item = table->item(row, column))
                width = std::max(width, table->fontMetrics().horizontalAdvance(item->text()) + textMargin);
        }
        header->resizeSection(column, width);
    }
}
