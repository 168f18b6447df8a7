// Build step: renders each SVG picture of the tool at its own size into raw pixels, so that the
// program shows its windows without parsing or rendering SVG at start-up.
//   render_pictures <source folder> <output folder> <picture.svg>[@side]... [--runs <picture.svg>...]
// Each output is <output folder>/<picture>.argb: "CMPX", width, height, 0 (four 32-bit words),
// then the rows of premultiplied ARGB32 pixels, as QImage keeps them in memory. The file
// <output folder>/sizes lists "<picture.svg> <width> <height>" a line each, so that windows learn
// their size without unpacking their picture. "<picture.svg>@<side>" renders the picture again
// into a square of that side (an icon at a size a task bar shows), as <picture>@<side>.argb.
// Pictures after "--runs" (window backgrounds) are written as runs of equal pixels instead, as
// <picture>.runs in the form RunPicture reads.

#include <cstdint>
#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include "ui/controls/RunPicture.h"

namespace {

bool render(const QString& source, int side, bool runs, const QString& target, QSize& size)
{
    QSvgRenderer renderer(source);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        std::fprintf(stderr, "render_pictures: %s is not a picture with a size\n", qPrintable(source));
        return false;
    }
    // A transparent start keeps the picture's own colours exact (fuchsia stays fuchsia).
    QImage image(side > 0 ? QSize(side, side) : renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    size = image.size();

    QDir().mkpath(QFileInfo(target).path());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "render_pictures: cannot write %s\n", qPrintable(target));
        return false;
    }
    if (runs) {
        const QByteArray bytes = cm::ui::RunPicture::fromImage(image).toBytes();
        // Read back and compared, so that no picture the program could not show is built in.
        if (bytes.isEmpty()
            || cm::ui::RunPicture::fromBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()).toImage()
                != image) {
            std::fprintf(stderr, "render_pictures: %s cannot be kept as runs\n", qPrintable(source));
            return false;
        }
        file.write(bytes);
        return file.commit();
    }
    const std::uint32_t header[4] = {0x58504D43u /* "CMPX" */, static_cast<std::uint32_t>(image.width()),
                                     static_cast<std::uint32_t>(image.height()), 0};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int y = 0; y < image.height(); ++y)
        file.write(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    return file.commit();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_pictures <source folder> <output folder> <picture.svg>...\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    bool ok = true;
    QByteArray sizes;
    bool runs = false;
    for (int i = 3; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (name == QLatin1String("--runs")) {
            runs = true;
            continue;
        }
        const qsizetype at = name.lastIndexOf(u'@');
        const QString picture = at < 0 ? name : name.left(at);
        const int side = at < 0 ? 0 : name.mid(at + 1).toInt();
        const QString target = output.filePath(picture.chopped(4) + (at < 0 ? QString() : name.mid(at))
                                               + (runs ? QStringLiteral(".runs") : QStringLiteral(".argb")));
        QSize size;
        if ((at < 0 || side > 0) && render(source.filePath(picture), side, runs, target, size))
            sizes += name.toUtf8() + ' ' + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height())
                + '\n';
        else
            ok = false;
    }
    QSaveFile list(output.filePath(QStringLiteral("sizes")));
    ok = list.open(QIODevice::WriteOnly) && list.write(sizes) == sizes.size() && list.commit() && ok;
    return ok ? 0 : 1;
}
