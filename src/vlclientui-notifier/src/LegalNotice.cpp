#include "vlclientui-notifier/LegalNotice.h"

bool LegalNotice::NorthAmerican(const QLocale& locale)
{
    return locale.territory() == QLocale::Canada || locale.territory() == QLocale::UnitedStates;
}

QString LegalNotice::Line(const QLocale& locale)
{
    const QString company = NorthAmerican(locale) ? QStringLiteral("Veltra Security North America Inc.")
                                                  : QStringLiteral("Veltra Security GmbH");
    return QStringLiteral("<html><body><p>Copyright &copy; 2023 ") + company +
           QStringLiteral(". All rights reserved.</p></body></html>");
}
