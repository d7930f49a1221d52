#pragma once
// The maker's one-line legal notice (rich text) shown by the tray's dialogs: the North
// American company for a locale in Canada or the United States, the main company for
// every other territory.
#include <QLocale>
#include <QString>

class LegalNotice {
public:
    static QString Line(const QLocale& locale = QLocale());
    static bool NorthAmerican(const QLocale& locale);
};
