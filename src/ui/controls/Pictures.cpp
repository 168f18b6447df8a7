#include "ui/controls/Pictures.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QResource>

namespace cm::ui {

namespace {

constexpr std::uint32_t kRenderedMagic = 0x58504D43u;  // "CMPX"
constexpr qint64 kHeaderBytes = 16;

// ":/images/a/b.svg" -> ":/rendered/a/b.argb", where the build puts its pixels; with a side,
// ":/rendered/a/b@side.argb", the picture drawn into a square of that side.
QString renderedPath(const QString& svgResource, int side = 0)
{
    static const QString images = QStringLiteral(":/images/");
    if (!svgResource.startsWith(images) || !svgResource.endsWith(QLatin1String(".svg")))
        return {};
    return QStringLiteral(":/rendered/") + svgResource.mid(images.size()).chopped(4)
        + (side > 0 ? QStringLiteral("@%1").arg(side) : QString()) + QStringLiteral(".argb");
}

// The sizes of the build's pictures, from the list it writes beside them.
const QHash<QString, QSize>& renderedSizes()
{
    static const QHash<QString, QSize> sizes = [] {
        QHash<QString, QSize> read;
        QFile file(QStringLiteral(":/rendered/sizes"));
        if (!file.open(QIODevice::ReadOnly))
            return read;
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
            if (fields.size() == 3)
                read.insert(QStringLiteral(":/images/") + QString::fromUtf8(fields[0]),
                            QSize(fields[1].toInt(), fields[2].toInt()));
        }
        return read;
    }();
    return sizes;
}

bool alignedForPixels(const uchar* data)
{
    return reinterpret_cast<std::uintptr_t>(data) % alignof(std::uint32_t) == 0;
}

// The size a rendered picture's bytes announce, or nothing where they are not one.
std::optional<QSize> renderedSize(const uchar* data, qint64 size)
{
    std::uint32_t header[4] = {};
    if (size < kHeaderBytes)
        return std::nullopt;
    std::memcpy(header, data, sizeof header);
    const qint64 width = header[1], height = header[2];
    if (header[0] != kRenderedMagic || width <= 0 || height <= 0 || width > 8192 || height > 8192
        || size != kHeaderBytes + width * height * 4)
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

// The build's pixels of a picture (with a side, drawn into a square of that side); null without
// them. Most are kept compressed in the program (a fraction of their size) and unpacked when the
// picture is first shown. Those kept unpacked (the windows on screen at start-up) are shown from
// the program's own bytes, unless these lie where 32-bit pixels cannot be read from.
QImage renderedImage(const QString& svgResource, int side = 0)
{
    const QString path = renderedPath(svgResource, side);
    if (path.isEmpty())
        return {};
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    const uchar* data = resource.data();
    qint64 size = resource.size();
    QByteArray* copy = nullptr;
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        copy = new QByteArray(resource.uncompressedData());
    } else if (!alignedForPixels(data)) {
        copy = new QByteArray(reinterpret_cast<const char*>(data), size);
    }
    if (copy) {
        data = reinterpret_cast<const uchar*>(copy->constData());
        size = copy->size();
    }
    const auto picture = renderedSize(data, size);
    if (!picture || !alignedForPixels(data)) {
        delete copy;
        return {};
    }
    const int width = picture->width(), height = picture->height();
    if (!copy)
        return QImage(data + kHeaderBytes, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    // The image keeps the copy without copying it again.
    return QImage(
        data + kHeaderBytes, width, height, width * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* owner) { delete static_cast<QByteArray*>(owner); }, copy);
}

// The build's runs of a picture (window backgrounds are kept so); null without them. Read where
// they lie in the program.
RunPicture renderedRuns(const QString& svgResource)
{
    QString path = renderedPath(svgResource);
    if (path.isEmpty())
        return {};
    path.replace(path.size() - 5, 5, QStringLiteral(".runs"));
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        const QByteArray bytes = resource.uncompressedData();
        return RunPicture::fromBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    }
    return RunPicture::fromBytes(resource.data(), resource.size(), true);
}

}  // namespace

QImage ReadSvg(QIODevice& source, QSize size)
{
    QImageReader reader(&source, "svg");
    if (size.isValid())
        reader.setScaledSize(size);
    // Drawn onto transparency, so the picture's own colours stay exact (fuchsia stays fuchsia).
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

QImage readSvgFile(const QString& path, QSize size = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadSvg(file, size);
}

QHash<QString, QPixmap>& pictureCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

void forgetPictures()
{
    pictureCache().clear();
}

}  // namespace

QPixmap Picture(const QString& svgResource)
{
    QHash<QString, QPixmap>& cache = pictureCache();
    if (const auto found = cache.constFind(svgResource); found != cache.constEnd())
        return *found;
    QImage image = renderedImage(svgResource);
    if (image.isNull())
        image = renderedRuns(svgResource).toImage();
    if (image.isNull())
        image = readSvgFile(svgResource);
    // Handed over, not copied: the pixmap keeps using the build's pixels where they lie.
    const QPixmap picture = QPixmap::fromImage(std::move(image));
    if (cache.isEmpty())
        qAddPostRoutine(forgetPictures);  // pixmaps go with the application, not after it
    cache.insert(svgResource, picture);
    return picture;
}

RunPicture BackgroundPicture(const QString& svgResource)
{
    static QHash<QString, RunPicture> cache;
    if (const auto found = cache.constFind(svgResource); found != cache.constEnd())
        return *found;
    RunPicture picture = renderedRuns(svgResource);
    if (picture.isNull()) {
        QImage image = renderedImage(svgResource);
        picture = RunPicture::fromImage(image.isNull() ? readSvgFile(svgResource) : image);
    }
    cache.insert(svgResource, picture);
    return picture;
}

QSize PictureSize(const QString& svgResource)
{
    if (const QPixmap picture = pictureCache().value(svgResource); !picture.isNull())
        return picture.size();
    if (const auto found = renderedSizes().constFind(svgResource); found != renderedSizes().constEnd())
        return *found;
    QFile file(svgResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QSize size = QImageReader(&file, "svg").size();
    return size.isValid() ? size : QSize();
}

QIcon PictureIcon(const QString& svgResource)
{
    const QSize size = PictureSize(svgResource);
    if (size.isEmpty())
        return {};
    // The picture at its own size is unpacked only where the icon needs it.
    QPixmap picture;
    const auto whole = [&] {
        if (picture.isNull())
            picture = Picture(svgResource);
        return picture;
    };
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64}) {
        if (side >= size.width())
            break;
        // Drawn at that size by the build where it was asked to; else scaled down here.
        const QImage rendered = renderedImage(svgResource, side);
        icon.addPixmap(rendered.isNull() ? whole().scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                         : QPixmap::fromImage(rendered));
    }
    if (size.width() <= 64)
        icon.addPixmap(whole());
    return icon;
}

}  // namespace cm::ui
