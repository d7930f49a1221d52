#pragma once
// StateBox: how the history and quarantine pages show a report state code: a disabled
// combo box holding every state text (ReportDataBase), the code's entry selected, with
// its arrow hidden so that it reads as plain text.
#include <QComboBox>

class QTableWidget;

class StateBox {
public:
    static constexpr int MaxHeight = 26;
    // The property that marks a state box: a table column needs room for its shown text only.
    static constexpr char ShownTextOnly[] = "shownTextOnly";
    // An empty box with the state box's look (size limits, style, disabled).
    static QComboBox* Empty(QWidget* parent = nullptr);
    // Shapes an existing box like one (a row that got a box from elsewhere).
    static void Shape(QComboBox* box);
    // A box over the state texts with `code` selected; a code past the texts selects none.
    static QComboBox* Make(int code, QWidget* parent = nullptr);
    // The state box in `stateColumn` of the first row whose `fileColumn` text is `file`
    // (case-sensitive), an empty one put there when the row has none; null without such a row.
    static QComboBox* OfFile(QTableWidget* table, int fileColumn, int stateColumn, const QString& file);
};
