#include "vlavclientqt/StateBox.h"

#include "qtcommon/ReportDataBase.h"

QComboBox* StateBox::Empty(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    Shape(box);
    return box;
}

void StateBox::Shape(QComboBox* box)
{
    box->setMaximumHeight(MaxHeight);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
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
