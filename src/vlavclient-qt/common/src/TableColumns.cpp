#include "vlavclientqt/TableColumns.h"

#include "vlavclientqt/StateBox.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>

#include <algorithm>
#include <numeric>
#include <vector>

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

bool IsStateBox(const QWidget* cell)
{
    const auto* box = qobject_cast<const QComboBox*>(cell);
    return box && box->property(StateBox::ShownTextOnly).toBool();
}

// What one column needs: its heading's width, the width of its widest cell, whether it
// holds long texts, and when it gives way when the table is too narrow for all of them
// (stage 0: never; the stages give way in their order).
struct Column {
    int heading = 0;
    int widest = 0;
    bool longText = false;
    int stage = 0;
    int width = 0;
};
constexpr int FirstStage = 1, LongTextStage = 2, StateBoxStage = 3;

// Takes `excess` pixels from the columns of `stage`, always from the widest of them, none
// below its heading's width; returns what could not be taken. Equally wide columns share
// what they give (a column that gave it all would be left narrower than the other, whose
// text is no more worth showing); a pixel that does not divide evenly comes from the
// column further right.
int GiveWay(std::vector<Column>& columns, int stage, int excess)
{
    while (excess > 0) {
        int widestWidth = -1;
        for (const Column& column : columns)
            if (column.stage == stage && column.width > column.heading)
                widestWidth = std::max(widestWidth, column.width);
        if (widestWidth < 0)
            break;
        std::vector<Column*> widest;
        for (Column& column : columns)
            if (column.stage == stage && column.width == widestWidth && column.width > column.heading)
                widest.push_back(&column);
        std::reverse(widest.begin(), widest.end());
        // Down to the next narrower column of the stage, or to the widest heading among
        // them, in one step shared between them.
        int next = 0;
        for (const Column& column : columns)
            if (column.stage == stage && column.width < widestWidth)
                next = std::max(next, column.width);
        for (const Column* column : widest)
            next = std::max(next, column->heading);
        const int count = static_cast<int>(widest.size());
        const int step = std::min(excess, (widestWidth - next) * count);
        for (int i = 0; i < count; ++i)
            widest[i]->width -= step / count + (i < step % count ? 1 : 0);
        excess -= step;
    }
    return excess;
}

void FitNow(QTableView* table, const QList<int>& longText, const TableColumns::GivingWay& order)
{
    QAbstractItemModel* model = table->model();
    if (!model)
        return;
    QHeaderView* header = table->horizontalHeader();
    // What a cell draws around its text: the focus frame's margins and a pixel each side.
    const int textMargin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 2;
    const int count = model->columnCount();
    std::vector<Column> columns(count);
    for (int c = 0; c < count; ++c) {
        Column& column = columns[c];
        column.heading = header->isSectionHidden(c) ? 0 : header->sectionSizeHint(c);
        column.widest = column.heading;
        bool stateBoxes = false;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, c);
            if (const QWidget* cell = table->indexWidget(index)) {
                column.widest = std::max(column.widest, WidthOf(cell));
                stateBoxes = stateBoxes || IsStateBox(cell);
            } else {
                const QString text = index.data().toString();
                if (!text.isEmpty())
                    column.widest = std::max(column.widest, table->fontMetrics().horizontalAdvance(text) + textMargin);
            }
        }
        column.longText = longText.contains(c);
        column.stage = !column.longText         ? (stateBoxes ? StateBoxStage : 0)
                       : order.first.contains(c)      ? FirstStage
                       : order.withStates.contains(c) ? StateBoxStage
                                                      : LongTextStage;
        column.width = header->isSectionHidden(c) ? 0 : column.widest;
    }
    const int room = table->viewport()->width();
    const auto total = [&] {
        return std::accumulate(columns.begin(), columns.end(), 0, [](int sum, const Column& c) { return sum + c.width; });
    };
    int excess = total() - room;
    if (excess > 0) {
        for (int stage : {FirstStage, LongTextStage, StateBoxStage})
            excess = GiveWay(columns, stage, excess);
    } else {
        // The room left over goes to the columns of long texts, else to the last column.
        std::vector<Column*> takers;
        for (Column& column : columns)
            if (column.longText && column.width > 0)
                takers.push_back(&column);
        if (takers.empty()) {
            for (auto it = columns.rbegin(); it != columns.rend() && takers.empty(); ++it)
                if (it->width > 0)
                    takers.push_back(&*it);
        }
        const int spare = -excess;
        for (std::size_t i = 0; i < takers.size(); ++i)
            takers[i]->width += spare / static_cast<int>(takers.size()) +
                                (static_cast<int>(i) < spare % static_cast<int>(takers.size()) ? 1 : 0);
    }
    // One line per cell, shortened in the middle: a path wrapped at its slashes and hyphens
    // would show only its first, shortened line.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    header->setTextElideMode(Qt::ElideRight);
    header->setStretchLastSection(false);
    for (int c = 0; c < count; ++c) {
        if (header->isSectionHidden(c))
            continue;
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, columns[c].width);
        // A shortened text or state is there whole as the cell's tip.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, c);
            if (QWidget* cell = table->indexWidget(index)) {
                if (IsStateBox(cell))
                    cell->setToolTip(WidthOf(cell) > columns[c].width ? qobject_cast<QComboBox*>(cell)->currentText()
                                                                      : QString());
            } else if (columns[c].longText && !index.data().toString().isEmpty()) {
                model->setData(index, index.data().toString(), Qt::ToolTipRole);
            }
        }
    }
}

// Fits a table's columns again when its viewport changes width (the page is laid out, the
// window resized, a vertical scroll bar comes or goes).
class Refitter : public QObject {
public:
    static constexpr char Name[] = "tableColumnsRefitter";
    Refitter(QTableView* table, QList<int> longText, TableColumns::GivingWay order)
        : QObject(table), m_longText(std::move(longText)), m_order(std::move(order))
    {
        setObjectName(QString::fromLatin1(Name));
        table->viewport()->installEventFilter(this);
    }
    void setColumns(QList<int> longText, TableColumns::GivingWay order)
    {
        m_longText = std::move(longText);
        m_order = std::move(order);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The table is the parent; asked by its meta-object, so that a table already torn
        // down to a plain widget (its viewport still sends events) is no table any more.
        auto* table = qobject_cast<QTableView*>(parent());
        if (table && watched == table->viewport() && event->type() == QEvent::Resize &&
            table->viewport()->width() != m_width) {
            m_width = table->viewport()->width();
            FitNow(table, m_longText, m_order);
        }
        return false;
    }

private:
    QList<int> m_longText;
    TableColumns::GivingWay m_order;
    int m_width = -1;
};

} // namespace

void TableColumns::Fit(QTableView* table, const QList<int>& longTextColumns, const GivingWay& order)
{
    auto* refitter = dynamic_cast<Refitter*>(
        table->findChild<QObject*>(QString::fromLatin1(Refitter::Name), Qt::FindDirectChildrenOnly));
    if (refitter)
        refitter->setColumns(longTextColumns, order);
    else
        new Refitter(table, longTextColumns, order);
    FitNow(table, longTextColumns, order);
}
