#pragma once
// TranslationWidget: the base of every page and tab. It follows the system language: its
// constructor makes that language Qt's default locale and loads the program's catalogue
// of it into the widget's own translator (which it does not install: the application's
// translators, installed by the main window, translate the forms); and whenever the
// application's translators change, the widget re-applies its texts (retranslateUi)
// before the base widget sees the event.
#include <QTranslator>
#include <QWidget>

class TranslationWidget : public QWidget {
    Q_OBJECT

public:
    explicit TranslationWidget(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    // The system language's catalogue of the program (":/translations/<language>.qm"),
    // else ":/translations/en.qm", into translator().
    virtual void loadTranslation();
    // Sets every translatable text of the widget.
    virtual void retranslateUi() = 0;

    QTranslator& translator() { return m_translator; }

private:
    QTranslator m_translator;
};
