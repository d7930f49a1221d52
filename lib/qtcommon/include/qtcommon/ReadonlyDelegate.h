#pragma once
// An item delegate that never writes an edit back into its model: an editor opened on a
// cell (to select or copy its text) leaves the model as it was.
#include <QItemDelegate>

class ReadonlyDelegate : public QItemDelegate {
    Q_OBJECT

public:
    explicit ReadonlyDelegate(QObject* parent = nullptr);
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
