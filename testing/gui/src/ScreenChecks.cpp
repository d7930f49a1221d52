/*
 * Inspects the live widgets of a window and returns what it finds as lists of texts, where an
 * empty list from a check means no fault. One half deals with language: RecordingTranslator
 * collects the messages asked for, ShownTexts() collects what is on screen, and Untranslated()
 * compares the two through the catalogues. The other half measures geometry, for which the window
 * has to be shown and laid out already. Texts are compared as drawn, so shortcut marks are
 * stripped from sources, translations and captions alike.
 */
#include "testing/gui/ScreenChecks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>

#include <algorithm>
#include <map>

namespace VeltraQtTesting {

namespace {

// A button's text as drawn: without the marks of its shortcut key.
QString Drawn(QString text)
{
    // The doubled sign stands for a real "&" and is parked first, or the next step would delete
    // it: "Save && &Close" becomes "Save & Close".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The heading of a table or tree view; none for a list.
const QHeaderView* HeaderOf(const QAbstractItemView* view)
{
    if (const auto* table = qobject_cast<const QTableView*>(view))
        return table->horizontalHeader();
    if (const auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->header();
    // Callers take null to mean that there are no headings and no hidden columns.
    return nullptr;
}

// The texts of the columns a view shows, every row, also of folded branches.
void ModelTexts(const QAbstractItemView* view, const QModelIndex& parent, QStringList& texts)
{
    // Walks the model rather than the painted rows, so neither scrolling nor folding matters; each
    // branch is handled by a recursive call with its index as parent.
    const QAbstractItemModel* model = view->model();
    const QHeaderView* header = HeaderOf(view);
    for (int row = 0; row < model->rowCount(parent); ++row)
        for (int column = 0; column < model->columnCount(parent); ++column) {
            if (header && header->isSectionHidden(column))
                continue;
            const QModelIndex index = model->index(row, column, parent);
            texts << index.data().toString();
            // Tree views show the children of column 0 only. A branch whose model reports no rows
            // yet adds nothing.
            if (column == 0 && model->hasChildren(index))
                ModelTexts(view, index, texts);
        }
}

QRect InWindow(const QWidget* widget)
{
    // Window coordinates give widgets of different parents a common origin, so their rectangles
    // can be compared directly.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace

QString RecordingTranslator::translate(const char* context, const char* source, const char* disambiguation, int) const
{
    // A missing disambiguation is stored as an empty text; Untranslated() turns it back into null
    // when it asks the catalogues. The set keeps a repeated request once.
    seen.insert({QString::fromUtf8(context), QString::fromUtf8(source),
                 QString::fromUtf8(disambiguation ? disambiguation : "")});
    // A null string makes Qt go on to the next installed translator, so recording does not change
    // what the user sees.
    return {};
}

QStringList ShownTexts(QWidget* top)
{
    QStringList texts;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    // findChildren() leaves out the widget it is called on.
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        // Also false for a child of a hidden parent, such as a tab page that is not in front.
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Rich text is reduced to the words a reader sees, without its tags.
            QTextDocument document;
            document.setHtml(label->text());
            texts << (Qt::mightBeRichText(label->text()) ? document.toPlainText() : label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << Drawn(button->text());
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            texts << box->currentText();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            texts << Drawn(group->title());
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    texts << Drawn(action->text());
        } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            for (int tab = 0; tab < bar->count(); ++tab)
                texts << Drawn(bar->tabText(tab));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            // Null for a list, which therefore adds cells but no headings.
            const QHeaderView* header = HeaderOf(view);
            if (header && header->isVisible())
                for (int column = 0; column < header->count(); ++column)
                    if (!header->isSectionHidden(column))
                        texts << view->model()->headerData(column, Qt::Horizontal).toString();
            ModelTexts(view, view->rootIndex(), texts);
        }
        // Dialogs and menus owned by `top` are found as children too, yet are windows with titles
        // of their own.
        if (widget->isWindow())
            texts << widget->windowTitle();
    }
    // A null QString equals an empty one, so this drops every empty caption.
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

QStringList Untranslated(QWidget* top, const std::set<RecordingTranslator::Message>& asked,
                         const QList<const QTranslator*>& catalogue)
{
    // Per English text: whether the language has another text for it wherever it was asked
    // for (a text that some place keeps as it is, such as "Status", proves nothing).
    std::map<QString, bool> english;
    for (const auto& [context, source, comment] : asked) {
        // A text with a placeholder is shown filled in: "%1 files" appears as "3 files" and could
        // not be matched to its source.
        if (source.trimmed().isEmpty() || source.contains(QLatin1Char('%')))
            continue;
        // These arrays own the bytes whose pointers translate() receives, so they have to live
        // through the loop below.
        const QByteArray c = context.toUtf8(), s = source.toUtf8(), d = comment.toUtf8();
        QString translation;
        // The first catalogue with a non-empty answer decides; later ones are not asked.
        for (const QTranslator* translator : catalogue)
            if (translation.isEmpty())
                translation = translator->translate(c, s, comment.isEmpty() ? nullptr : d.constData());
        const QString shown = Drawn(source);
        // A translation that merely moves the shortcut, "&Status" to "S&tatus", draws the same
        // text and does not count as another one.
        const bool other = !translation.isEmpty() && Drawn(translation) != shown;
        const auto known = english.find(shown);
        // One place that keeps the English text settles it for good. If "Open" is translated in
        // one context and kept in a second, the entry ends as false in either order. `known` is
        // looked up before the entry is inserted, so a first sighting can be told from a repeated
        // one.
        english[shown] = other && (known == english.end() || known->second);
    }
    QStringList left;
    for (const QString& text : ShownTexts(top)) {
        const auto known = english.find(text);
        if (known != english.end() && known->second)
            left << text;
    }
    return left;
}

bool WhollyShown(const QWidget* widget)
{
    const QRect place = InWindow(widget);
    // A widget that is itself a window has nothing around it to cut it, so the loop is skipped and
    // the answer is true. Otherwise each ancestor up to and including the window is checked.
    // Visibility plays no part here: a hidden widget that fits its parents also gives true.
    for (const QWidget* parent = widget->parentWidget(); parent && !widget->isWindow(); parent = parent->parentWidget()) {
        if (!InWindow(parent).contains(place))
            return false;
        if (parent->isWindow())
            break;
    }
    return true;
}

QStringList CutHeadings(QWidget* top)
{
    QStringList faults;
    for (QHeaderView* header : top->findChildren<QHeaderView*>()) {
        if (!header->isVisible() || header->orientation() != Qt::Horizontal || !header->model())
            continue;
        auto* view = qobject_cast<QAbstractItemView*>(header->parentWidget());
        // A scroll bar helps the user only if it can be reached, so one that is visible but cut
        // off by an outer widget does not count.
        const bool scrolls = view && view->horizontalScrollBar()->isVisible() && WhollyShown(view->horizontalScrollBar());
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            const QString where = header->parentWidget()->objectName() + QStringLiteral(": \"") + text + '"';
            const int size = header->sectionSize(section);
            const int needed = header->sectionSizeHint(section);
            // Independent of the check below: a section that is too narrow and also runs past the
            // edge gives two lines.
            if (size < needed)
                faults << where + QStringLiteral(" has %1 of the %2 pixels its heading needs").arg(size).arg(needed);
            // The position takes scrolling into account. A section at 300 that is 120 wide ends at
            // 420 and is a fault in a viewport of 400; one at 280 ends at exactly 400 and passes.
            const int right = header->sectionViewportPosition(section) + size;
            if (right > header->viewport()->width() && !scrolls)
                faults << where + QStringLiteral(" runs past the view's edge (%1 of %2 pixels), no scroll bar in sight")
                                      .arg(right)
                                      .arg(header->viewport()->width());
        }
    }
    return faults;
}

QStringList NeedlesslyWrapped(QWidget* top)
{
    QStringList faults;
    for (QLabel* label : top->findChildren<QLabel*>()) {
        // Rich text is left out because the font metrics would measure its tags as words.
        if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty() || !label->parentWidget() ||
            Qt::mightBeRichText(label->text()))
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        // Wraps the text at the label's present width; the huge height keeps the rectangle from
        // limiting the result.
        const QRect drawn = metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                 Qt::TextWordWrap | label->alignment(), label->text());
        // With a line spacing of 15, a height below 30 counts as a single line.
        if (drawn.height() < 2 * metrics.lineSpacing())
            continue;
        QWidget* parent = label->parentWidget();
        const QRect place = label->geometry();
        // The row's room: up to the nearest widget to the label's right at the same height,
        // else to the edge of the parent's layout.
        int limit = parent->contentsRect().right() - (parent->layout() ? parent->layout()->contentsMargins().right() : 0);
        // Direct children only, because their geometry shares the parent's coordinates with
        // `place`; a deeper widget's would not.
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect other = sibling->geometry();
            // Of the visible siblings, those that start further right and overlap the label's
            // height narrow the room; a widget in another row does not.
            if (sibling != label && sibling->isVisible() && other.left() > place.left() && other.top() < place.bottom() &&
                other.bottom() > place.top())
                limit = std::min(limit, other.left() - 1);
        }
        // What the label's frame and margins take on both sides together, which the text cannot
        // use.
        const int frame = label->width() - label->contentsRect().width();
        // A negative indent is taken as none.
        const int oneLine = metrics.horizontalAdvance(label->text()) + frame + 2 * std::max(0, label->indent());
        // Both ends are inclusive, hence the 1: from 10 to 209 there are 200 pixels, so a line of
        // 200 would have fitted and is reported, while one of 201 is not.
        if (oneLine <= limit - place.left() + 1)
            faults << label->objectName() + QStringLiteral(": \"") + label->text() +
                          QStringLiteral("\" wraps at %1 pixels; its row has %2, one line needs %3")
                              .arg(label->width())
                              .arg(limit - place.left() + 1)
                              .arg(oneLine);
    }
    return faults;
}

} // namespace VeltraQtTesting
