#pragma once
// TranslationWidget: the base of every page and tab. It follows the system language, or
// the language the user chose at run time once there is one (ChooseLocale): its
// constructor makes that language Qt's default locale and loads the program's catalogue
// of it into the widget's own translator (which it does not install: the application's
// translators, installed by the main window, translate the forms); and whenever the
// application's translators change, the widget re-applies its texts (retranslateUi)
// before the base widget sees the event.
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <optional>

class TranslationWidget : public QWidget {
    Q_OBJECT

public:
    explicit TranslationWidget(QWidget* parent = nullptr);

    // The language the user chose while the program runs: from now on it stands for the
    // system language, so that a page, tab or dialog built later (the task editor) does
    // not put the system's locale back as the default; none: the system language again.
    // For the GUI thread.
    static void ChooseLocale(std::optional<QLocale> locale);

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
