#include "vlavclientqt/StateBox.h"

#include "qtcommon/ReportDataBase.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableWidget>

namespace {

// A state box narrower than its text (a narrow table) shows the text shortened at its end
// instead of cut off.
class ShortenedBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // The label is drawn a pixel in from each side of the field.
        option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

QComboBox* StateBox::Empty(QWidget* parent)
{
    auto* box = new ShortenedBox(parent);
    Shape(box);
    return box;
}

void StateBox::Shape(QComboBox* box)
{
    box->setMaximumHeight(MaxHeight);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Read as the cell's text: its column is fitted to the state it shows, not to the
    // longest state there is (TableColumns).
    box->setProperty(ShownTextOnly, true);
    box->setEnabled(false);
    box->setStyleSheet(QStringLiteral(
        "QComboBox::drop-down {border-width: 0px;} QComboBox::down-arrow {image: url(noimg); border-width: 0px;}"));
}

QComboBox* StateBox::Make(int code, QWidget* parent)
{
    QComboBox* box = Empty(parent);
    box->addItems(ReportDataBase::status_txt_list());
    box->setCurrentIndex(code >= 0 && code < box->count() ? code : -1);
    return box;
}

QComboBox* StateBox::OfFile(QTableWidget* table, int fileColumn, int stateColumn, const QString& file)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* item = table->item(row, fileColumn);
        if (!item || item->text() != file)
            continue;
        auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, stateColumn));
        if (!box) {
            box = Empty();
            table->setCellWidget(row, stateColumn, box);
        }
        return box;
    }
    return nullptr;
}
