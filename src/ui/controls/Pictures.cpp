#include "ui/controls/Pictures.h"

#include <cstdint>
#include <cstring>

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

namespace cm::ui {

namespace {

constexpr std::uint32_t kRenderedMagic = 0x58504D43u;  // "CMPX"
constexpr qint64 kHeaderBytes = 16;

// ":/images/a/b.svg" -> ":/rendered/a/b.argb", where the build puts its pixels.
QString renderedPath(const QString& svgResource)
{
    static const QString images = QStringLiteral(":/images/");
    if (!svgResource.startsWith(images) || !svgResource.endsWith(QLatin1String(".svg")))
        return {};
    return QStringLiteral(":/rendered/") + svgResource.mid(images.size()).chopped(4) + QStringLiteral(".argb");
}

// The build's pixels of a picture, used where they lie in the program's data; null without them.
QImage renderedImage(const QString& svgResource)
{
    const QString path = renderedPath(svgResource);
    if (path.isEmpty())
        return {};
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression
        || resource.size() < kHeaderBytes)
        return {};
    const uchar* bytes = resource.data();
    std::uint32_t header[4];
    std::memcpy(header, bytes, sizeof header);
    const qint64 width = header[1], height = header[2];
    if (header[0] != kRenderedMagic || width <= 0 || height <= 0 || width > 8192 || height > 8192
        || resource.size() != kHeaderBytes + width * height * 4)
        return {};
    const QImage inPlace(bytes + kHeaderBytes, static_cast<int>(width), static_cast<int>(height),
                         QImage::Format_ARGB32_Premultiplied);
    // QImage reads its pixels as 32-bit words: data that is not aligned for them is copied.
    if (reinterpret_cast<std::uintptr_t>(bytes + kHeaderBytes) % alignof(std::uint32_t) != 0)
        return inPlace.copy();
    return inPlace;
}

QImage renderSvg(QSvgRenderer& renderer)
{
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return {};
    // A transparent start keeps the picture's own colours exact (fuchsia stays fuchsia).
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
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
    if (image.isNull()) {
        QSvgRenderer renderer(svgResource);
        image = renderSvg(renderer);
    }
    // Handed over, not copied: the pixmap keeps using the build's pixels where they lie.
    const QPixmap picture = QPixmap::fromImage(std::move(image));
    if (cache.isEmpty())
        qAddPostRoutine(forgetPictures);  // pixmaps go with the application, not after it
    cache.insert(svgResource, picture);
    return picture;
}

QSize PictureSize(const QString& svgResource)
{
    if (const QPixmap picture = pictureCache().value(svgResource); !picture.isNull())
        return picture.size();
    const QResource resource(renderedPath(svgResource));
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
        && resource.size() >= kHeaderBytes) {
        std::uint32_t header[4];
        std::memcpy(header, resource.data(), sizeof header);
        if (header[0] == kRenderedMagic)
            return QSize(static_cast<int>(header[1]), static_cast<int>(header[2]));
    }
    const QSvgRenderer renderer(svgResource);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QIcon PictureIcon(const QString& svgResource)
{
    const QPixmap picture = Picture(svgResource);
    if (picture.isNull())
        return {};
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64}) {
        if (side >= picture.width())
            break;
        icon.addPixmap(picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    icon.addPixmap(picture.width() <= 64 ? picture
                                         : picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return icon;
}

QPixmap RenderSvgSource(const QByteArray& svg)
{
    QSvgRenderer renderer(svg);
    return QPixmap::fromImage(renderSvg(renderer));
}

}  // namespace cm::ui
