/*
 * Turns the information file of one quarantined file into a QuarantineInfoFile. The whole file is
 * read into memory and tried as properties first; only if that yields no FileName is the same text
 * gone through again as numbered plain lines. Both parsers fill the same struct, so a field that
 * neither of them sets keeps its default.
 */
#include "vlavclientqt/QuarantineInfoFile.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <QDebug>
#include <QFile>

#include <sstream>

namespace {

// The error codes of the older form and the report states they stand for.
constexpr int LegacySuspicious = 3;
constexpr int LegacyInfected = 8;
// An information file is a few lines; a bigger one is not read.
constexpr qint64 MaxInfoBytes = 1 << 20;

void ReadProperties(const std::string& text, QuarantineInfoFile& info)
{
    try {
        std::istringstream stream(text);
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> properties(
            new Poco::Util::PropertyFileConfiguration(stream));
        info.fileName = QString::fromStdString(properties->getString("FileName", ""));
        info.fileSize = properties->getUInt64("FileSize", 0);
        info.virusName = QString::fromStdString(properties->getString("VirusName", ""));
        info.state = static_cast<int>(properties->getUInt("Error", 0));
    } catch (const Poco::Exception&) {
        // A number that does not parse throws, but fields read before it stay: with "FileSize=abc"
        // the path is kept, the size is 0 and the detection name stays empty.
        info.fileSize = 0;
        info.state = 0;
    }
}

void ReadLines(const std::string& text, QuarantineInfoFile& info)
{
    std::istringstream stream(text);
    std::string line;
    for (int number = 1; number <= 7 && std::getline(stream, line); ++number) {
        // getline leaves the carriage return of a CRLF file, which would otherwise end up in the
        // path and the detection name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Poco::UInt64 size = 0;
        unsigned code = 0;
        switch (number) {
        case 1:
            info.fileName = QString::fromStdString(line);
            break;
        case 5:
            if (Poco::NumberParser::tryParseUnsigned64(line, size))
                info.fileSize = size;
            break;
        case 6:
            info.virusName = QString::fromStdString(line);
            break;
        case 7:
            if (Poco::NumberParser::tryParseUnsigned(line, code)) {
                // Code 3 becomes state 1 and code 8 state 2; another code leaves 0.
                if (code == LegacySuspicious)
                    info.state = 1;
                else if (code == LegacyInfected)
                    info.state = 2;
            }
            break;
        default:
            break;
        }
    }
}

} // namespace

QuarantineInfoFile QuarantineInfoFile::Read(const QString& path)
{
    QuarantineInfoFile info;
    QFile file(path);
    // A file over the limit gives the same empty result as one that cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxInfoBytes) {
        qWarning().noquote() << "QuarantinePage::slot_quarantine_display() can not open file " << path;
        return info;
    }
    const QByteArray bytes = file.readAll();
    const std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    ReadProperties(text, info);
    if (info.fileName.isEmpty())
        ReadLines(text, info);
    return info;
}
