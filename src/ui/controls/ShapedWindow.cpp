#include "ui/controls/ShapedWindow.h"

#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QFile>
#include <QWindow>

#include "ui/controls/Pictures.h"

namespace cm::ui {

namespace {

constexpr QRgb Fuchsia = 0x00FF00FF;
constexpr QRgb RgbMask = 0x00FFFFFF;

}  // namespace

ShapedWindow::ShapedWindow(const QString& background, QWidget* parent, Qt::WindowFlags extraFlags)
    // Qt::Window keeps it a window of its own even when it has an owner.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | extraFlags)
    , m_backgroundResource(background)
{
    if (const QSize size = PictureSize(background); !size.isEmpty())
        setFixedSize(size);
    else
        m_backgroundResource.clear();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

QRegion ShapedWindow::opaqueRegion(const QImage& picture)
{
    // A pixel's colour must not depend on its alpha. Premultiplied pixels are read where they
    // lie, each unpremultiplied where it is not opaque: a converted copy of the main window's
    // picture would cost a millisecond and 1.4 MB at every start.
    const QImage::Format format = picture.format();
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    const QImage image = premultiplied || format == QImage::Format_ARGB32 || format == QImage::Format_RGB32
        ? picture
        : picture.convertToFormat(QImage::Format_ARGB32);
    const auto fuchsia = [premultiplied](QRgb pixel) {
        if (premultiplied && qAlpha(pixel) != 255)
            pixel = qUnpremultiply(pixel);
        return (pixel & RgbMask) == Fuchsia;
    };
    const int width = image.width();

    // Rows with the same runs form one band; the result is then already in QRegion's own
    // y-x banded form and needs no unions.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> bandRuns;  // [left, right) of the open band
    std::vector<std::pair<int, int>> rowRuns;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (const auto& [left, right] : bandRuns)
            rects.emplace_back(left, bandTop, right - left, bottom - bandTop);
    };

    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        rowRuns.clear();
        for (int x = 0; x < width;) {
            while (x < width && fuchsia(line[x]))
                ++x;
            const int left = x;
            while (x < width && !fuchsia(line[x]))
                ++x;
            if (x > left)
                rowRuns.emplace_back(left, x);
        }
        if (rowRuns != bandRuns) {
            closeBand(y);
            bandRuns.swap(rowRuns);
            bandTop = y;
        }
    }
    closeBand(image.height());

    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

QPixmap ShapedWindow::renderSvg(const QString& resource, QSize size)
{
    if (!size.isValid() || size == PictureSize(resource))
        return Picture(resource);
    if (size.isEmpty())
        return {};
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QImage image = ReadSvg(file, size);
    return QPixmap::fromImage(image);
}

ShapedWindow::~ShapedWindow() = default;

void ShapedWindow::ensurePicture()
{
    if (m_backgroundResource.isEmpty() || !m_background.isNull())
        return;
    m_background = Picture(m_backgroundResource);
    setMask(opaqueRegion(m_background.toImage()));
}

void ShapedWindow::showEvent(QShowEvent* event)
{
    ensurePicture();  // before the window maps, so that it appears in its shape
    QWidget::showEvent(event);
}

void ShapedWindow::paintEvent(QPaintEvent*)
{
    ensurePicture();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void ShapedWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses a child left unaccepted (a label, say) arrive here too; they are not on the picture.
    if (childAt(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Window managers end a system move on the left button's release only: a move begun by
    // another button would stick to the pointer after that button is let go.
    if (event->button() != Qt::LeftButton)
        return;
    if (QWindow* window = windowHandle())
        window->startSystemMove();  // false where the system cannot move windows; nothing to do then
    Q_EMIT backgroundPressed();
}

}  // namespace cm::ui
