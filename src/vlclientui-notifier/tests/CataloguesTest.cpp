// The tray's catalogues: each language translates every text the tray shows (the list is
// the German catalogue's source texts), the legal notice among them, and keeps the
// place markers of the English text.
#include "vlclientui-notifier/LegalNotice.h"
#include "vlclientui-notifier/NotifierResources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>

#include <vector>

namespace {

// The three values by which QTranslator looks up a text. The translation itself is not kept, as
// the tests ask the compiled catalogues for it.
struct Text {
    QString context, source, comment;
};

// The texts of a catalogue source.
std::vector<Text> Texts(const QString& path)
{
    std::vector<Text> texts;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    // Carried from element to element: a message clears it, source and comment fill it, and
    // translation stores it. The context name stays in force for every message up to the next
    // name, so two messages under one name share that context.
    Text text;
    while (!xml.atEnd()) {
        // False also means that an element was closed, not just that the text has ended, so the
        // loop goes on until atEnd, which holds after a parse error too.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            text = Text{context, {}, {}};
        else if (xml.name() == QLatin1String("source"))
            text.source = xml.readElementText();
        else if (xml.name() == QLatin1String("comment"))
            text.comment = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            texts.push_back(text);
    }
    return texts;
}

TEST(TrayCatalogues, EveryLanguageTranslatesEveryText)
{
    InitNotifierResources();
    const auto texts = Texts(QStringLiteral(TRAY_CATALOGUE_SOURCES "/de.ts"));
    // Without this lower bound an unreadable or nearly empty source would leave the loops below
    // little to check, and the test would pass.
    ASSERT_GT(texts.size(), 60u);
    for (const char* language : {"de", "en", "es", "fr", "it", "nl", "pl", "pt", "zh_CN", "zh_TW"}) {
        SCOPED_TRACE(language);
        QTranslator catalogue;
        ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/%1.qm").arg(QLatin1String(language))));
        int missing = 0;
        for (const Text& text : texts) {
            // Kept in named variables because translate gets plain pointers into them, which must
            // stay valid during the call.
            const QByteArray context = text.context.toUtf8(), source = text.source.toUtf8(),
                             comment = text.comment.toUtf8();
            const QString translated =
                catalogue.translate(context.constData(), source.constData(), comment.isEmpty() ? nullptr : comment.constData());
            // QTranslator returns a null string for a text it does not have, so a gap is seen here
            // instead of falling back to the source text. The loop continues, so one run names
            // every gap.
            if (translated.isEmpty()) {
                ++missing;
                ADD_FAILURE() << "untranslated: " << text.context.toStdString() << " \"" << text.source.toStdString() << "\"";
                continue;
            }
            // Counts must agree but the order may differ: a source with one %1 and one %2 may be
            // translated with %2 first, whereas a dropped or doubled marker fails.
            for (const char* marker : {"%1", "%2"})
                EXPECT_EQ(translated.count(QLatin1String(marker)), text.source.count(QLatin1String(marker)))
                    << text.source.toStdString() << " -> " << translated.toStdString();
        }
        EXPECT_EQ(missing, 0);
    }
}

TEST(TrayCatalogues, TheLegalNoticeFollowsTheLanguage)
{
    InitNotifierResources();
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/de.qm")));
    // The same German locale is passed before and after the catalogue is installed, so the change
    // of wording can come from the translator alone.
    EXPECT_TRUE(LegalNotice::Line(QLocale(QLocale::German, QLocale::Germany)).contains("All rights reserved."));
    QCoreApplication::installTranslator(&german);
    const QString line = LegalNotice::Line(QLocale(QLocale::German, QLocale::Germany));
    // Removed before the checks, so that the German texts do not reach later tests.
    QCoreApplication::removeTranslator(&german);
    EXPECT_TRUE(line.contains("Veltra Security GmbH. Alle Rechte vorbehalten.")) << line.toStdString();
    EXPECT_FALSE(line.contains("All rights reserved.")) << line.toStdString();
}

// The daemon takes a new management server from root alone, administrators' groups or
// not: the server dialog says so in every language.
TEST(TrayCatalogues, TheServerDialogNamesRootAsTheOneWhoMayChangeIt)
{
    InitNotifierResources();
    for (const char* language : {"de", "en", "es", "fr", "it", "nl", "pl", "pt", "zh_CN", "zh_TW"}) {
        SCOPED_TRACE(language);
        QTranslator catalogue;
        ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/%1.qm").arg(QLatin1String(language))));
        // Context, source and comment must match the catalogue's entry exactly; a changed wording
        // gives an empty notice, which fails the check below.
        const QString notice = catalogue.translate("ChangeHQSDialog", "Only root can change the management server address.",
                                                   "Permission notice");
        EXPECT_TRUE(notice.contains(QLatin1String("root"))) << notice.toStdString();
    }
}

} // namespace
