/*
 * Fills a translator from the resource folder, first for the wanted locale and then from a
 * fallback file, with a warning at each miss. True means that one of the two was loaded, not which
 * one; installing the translator is left to the caller.
 */
#include "qtcommon/TranslationLoader.h"

#include <QDebug>
#include <QTranslator>

const QString TranslationLoader::Folder = QStringLiteral(":/translations");

bool TranslationLoader::Load(QTranslator& translator, const QLocale& locale, const QString& fileName,
                             const QString& prefix, const QString& fallback, const QString& owner)
{
    if (translator.load(locale, fileName, prefix, Folder))
        return true;
    qWarning().noquote() << owner + " Locale not found, falling back to English.";
    if (translator.load(fallback))
        return true;
    qWarning().noquote() << owner + " English translation not found, using built-in strings.";
    return false;
}
