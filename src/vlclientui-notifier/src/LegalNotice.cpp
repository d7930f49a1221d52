#include "vlclientui-notifier/LegalNotice.h"

#include <QCoreApplication>

bool LegalNotice::NorthAmerican(const QLocale& locale)
{
    return locale.territory() == QLocale::Canada || locale.territory() == QLocale::UnitedStates;
}

QString LegalNotice::Line(const QLocale& locale)
{
    const QString company = NorthAmerican(locale) ? QStringLiteral("Veltra Security North America Inc.")
                                                  : QStringLiteral("Veltra Security GmbH");
    // One period ends the company's name and the sentence alike ("... Inc. All rights").
    const QString sentence = company.endsWith(QLatin1Char('.')) ? company : company + QLatin1Char('.');
    // The translated sentence is escaped so that a "<" or "&" in a catalogue stays text. The
    // result needs a label set to rich text.
    return QStringLiteral("<html><body><p>Copyright &copy; 2023 ") + sentence + QLatin1Char(' ') +
           QCoreApplication::translate("AboutDialog", "All rights reserved.", "Legal notice").toHtmlEscaped() +
           QStringLiteral("</p></body></html>");
}
