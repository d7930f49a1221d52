#pragma once
// Loads one translation catalogue for a locale from the resource folder of catalogues,
// falling back to English: the one rule that the pages, the main window and the tray
// apply to their catalogues. The warnings name the caller (`owner`, e.g.
// "TranslationWidget::loadTranslation()").
#include <QLocale>
#include <QString>

class QTranslator;

class TranslationLoader {
public:
    // Where the catalogues of the programs and of this library lie.
    static const QString Folder; // ":/translations"

    // Tries Qt's locale lookup (`fileName` + `prefix` + each interface-language name of
    // the locale + ".qm" in Folder), then `fallback` (a full resource path). True when a
    // catalogue was loaded.
    static bool Load(QTranslator& translator, const QLocale& locale, const QString& fileName,
                     const QString& prefix, const QString& fallback, const QString& owner);
};
