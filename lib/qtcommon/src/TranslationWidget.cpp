/*
 * Base widget that loads a translation when it is built and renews its texts on a language change.
 * The chosen locale is shared by the whole process and wins over the system's language.
 */
#include "qtcommon/TranslationWidget.h"

#include "qtcommon/TranslationLoader.h"
#include "vlavcommon/SystemInfoCollect.h"

#include <QDebug>
#include <QEvent>

namespace {
std::optional<QLocale> s_chosen;
} // namespace

// Affects only later calls of loadTranslation: widgets already built keep their translator until
// they load again. An empty optional returns to the system's language.
void TranslationWidget::ChooseLocale(std::optional<QLocale> locale) { s_chosen = std::move(locale); }

TranslationWidget::TranslationWidget(QWidget* parent)
    : QWidget(parent)
{
    // During construction the base version runs, whatever the derived class.
    loadTranslation();
}

void TranslationWidget::changeEvent(QEvent* event)
{
    if (event && event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void TranslationWidget::loadTranslation()
{
    // A chosen "de_DE" is logged as "de", but the full locale is what gets loaded below.
    const QString language = s_chosen ? s_chosen->name().section(QLatin1Char('_'), 0, 0)
                                      : QString::fromStdString(SystemInfoCollect::ISOLangCode());
    qWarning().noquote() << "TranslationWidget::loadTranslation() langName" << language;
    const QLocale locale = s_chosen ? *s_chosen : QLocale(language);
    QLocale::setDefault(locale);
    TranslationLoader::Load(m_translator, locale, QString(), QString(),
                            TranslationLoader::Folder + QStringLiteral("/en.qm"),
                            QStringLiteral("TranslationWidget::loadTranslation()"));
}
