// The German catalogue sources of the GUI, its library and the tray, read as the
// translators wrote them: each thing has one German word in all of them.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include <set>
#include <string>
#include <vector>

namespace {

// One German word for each thing, in every German catalogue of the GUI, its library and the
// tray: the on-access monitor is "Wächter" (the tray's word), the "Not yet done." of the
// status and update pages one text.
TEST(GermanCatalogues, OneWordForEachThing)
{
    struct Message {
        QString file, source, translation;
    };
    std::vector<Message> messages;
    for (const char* folder : {"src/vlavclient-qt", "lib/qtcommon", "src/vlclientui-notifier"}) {
        QDirIterator files(QStringLiteral(VELTRA_SOURCE_DIR "/") + folder, {"de.ts", "*-de.ts"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            QXmlStreamReader xml(&file);
            Message message{file.fileName(), {}, {}};
            while (!xml.atEnd()) {
                if (!xml.readNextStartElement())
                    continue;
                if (xml.name() == QLatin1String("source"))
                    message.source = xml.readElementText();
                else if (xml.name() == QLatin1String("translation")) {
                    message.translation = xml.readElementText();
                    messages.push_back(message);
                }
            }
        }
    }
    ASSERT_GT(messages.size(), 300u);
    static const QRegularExpression monitor(QStringLiteral("\\bmonitor\\b"), QRegularExpression::CaseInsensitiveOption);
    std::set<std::string> notYetDone;
    int monitors = 0;
    for (const Message& m : messages) {
        const std::string where = QFileInfo(m.file).fileName().toStdString() + ": \"" + m.source.toStdString() + "\"";
        if (monitor.match(m.source).hasMatch()) {
            ++monitors;
            EXPECT_TRUE(m.translation.contains(QStringLiteral("Wächter"))) << where << " -> " << m.translation.toStdString();
        }
        EXPECT_FALSE(m.translation.contains(QLatin1String("Monitor"))) << where << " -> " << m.translation.toStdString();
        QString source = m.source.trimmed(), translation = m.translation.trimmed();
        if (source.endsWith('.') && translation.endsWith('.')) {
            source.chop(1);
            translation.chop(1);
        }
        if (source.compare(QLatin1String("Not yet done"), Qt::CaseInsensitive) == 0)
            notYetDone.insert(translation.toStdString());
    }
    EXPECT_GE(monitors, 8);
    EXPECT_EQ(notYetDone, (std::set<std::string>{"Noch nicht erfolgt"}));
}

} // namespace
