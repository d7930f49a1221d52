// Build tool: makes the resource pictures from our SVG drawings.
//   veltra_picture png  <drawing.svg> <picture.png> <pixels>   square PNG of that size
//   veltra_picture svgz <drawing.svg> <picture.svgz>           the drawing, gzip-compressed
//   veltra_picture svg  <drawing.svg> <picture.svg>            the drawing as it is
// Every kind checks that the drawing is a valid SVG; exit code 1 on any failure.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <Poco/DeflatingStream.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int fail(const std::string& text)
{
    std::fprintf(stderr, "veltra_picture: %s\n", text.c_str());
    return 1;
}

bool writeGzip(const QByteArray& data, const char* path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Poco::DeflatingOutputStream gzip(out, Poco::DeflatingStreamBuf::STREAM_GZIP, 9);
    gzip.write(data.constData(), data.size());
    gzip.close();
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return fail("usage: png|svgz|svg <drawing.svg> <output> [pixels]");
    const std::string kind = argv[1];
    QFile source(QString::fromLocal8Bit(argv[2]));
    if (!source.open(QIODevice::ReadOnly))
        return fail(std::string("cannot read ") + argv[2]);
    const QByteArray drawing = source.readAll();
    QSvgRenderer renderer(drawing);
    if (!renderer.isValid())
        return fail(std::string("not a valid drawing: ") + argv[2]);

    if (kind == "png") {
        const int pixels = argc > 4 ? std::atoi(argv[4]) : 0;
        if (pixels <= 0 || pixels > 4096)
            return fail("png needs a size from 1 to 4096");
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        return image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : fail(std::string("cannot write ") + argv[3]);
    }
    if (kind == "svgz")
        return writeGzip(drawing, argv[3]) ? 0 : fail(std::string("cannot write ") + argv[3]);
    if (kind == "svg") {
        QFile out(QString::fromLocal8Bit(argv[3]));
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(drawing) == drawing.size()
                   ? 0
                   : fail(std::string("cannot write ") + argv[3]);
    }
    return fail("unknown kind " + kind);
}
