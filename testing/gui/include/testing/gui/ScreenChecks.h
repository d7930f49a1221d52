#pragma once
// Checks of what a window shows a user, for the screen tours of the GUI and the tray:
// texts left in English after a change of language, and table headings that are cut.
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <set>
#include <tuple>

class QWidget;

namespace VeltraQtTesting {

// Records every text the program asks to have translated and translates none of them.
// Installed last (QCoreApplication::installTranslator puts it first), it is asked for
// every text before the catalogues that answer.
class RecordingTranslator : public QTranslator {
public:
    using Message = std::tuple<QString, QString, QString>; // context, source, disambiguation
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override;
    bool isEmpty() const override { return false; }
    mutable std::set<Message> seen;
};

// Every text a user sees in `top` and the visible widgets inside it: labels, buttons,
// group and tab titles, menu entries, the chosen entry of combo boxes, and the headings
// and cells of item views (every row, also of folded tree branches).
QStringList ShownTexts(QWidget* top);

// The texts of ShownTexts(top) that are the English source of a text the program asked
// to have translated, where `catalogue` (a language's catalogues, asked in turn) gives it
// another text in every place the program asked for it: texts left in English.
QStringList Untranslated(QWidget* top, const std::set<RecordingTranslator::Message>& asked,
                         const QList<const QTranslator*>& catalogue);

// True when no widget around `widget` cuts any of it off: it lies wholly inside each of
// its parents (also inside the viewport of a scroll area it is in).
bool WhollyShown(const QWidget* widget);

// The horizontal table headings in `top` that a user cannot read whole: a section
// narrower than its heading, or a section that runs past the view's right edge while the
// view's horizontal scroll bar is not in sight. One line per fault.
QStringList CutHeadings(QWidget* top);

// The word-wrapped labels in `top` that take two lines or more although their text would
// fit on one line in the room their row has (up to the next widget beside them, or their
// parent's edge). One line per fault.
QStringList NeedlesslyWrapped(QWidget* top);

} // namespace VeltraQtTesting
