#include "qtcommon/TranslationWidget.h"

#include "qtcommon/TranslationLoader.h"
#include "vlavcommon/SystemInfoCollect.h"

#include <QDebug>
#include <QEvent>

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
    const QString language = QString::fromStdString(SystemInfoCollect::ISOLangCode());
    qWarning().noquote() << "TranslationWidget::loadTranslation() langName" << language;
    const QLocale locale(language);
    QLocale::setDefault(locale);
    TranslationLoader::Load(m_translator, locale, QString(), QString(),
                            TranslationLoader::Folder + QStringLiteral("/en.qm"),
                            QStringLiteral("TranslationWidget::loadTranslation()"));
}
